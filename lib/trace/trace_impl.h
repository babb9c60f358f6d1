// Helpers shared inside the trace family.
#pragma once

#include <stddef.h>

// Maps a box-absolute path for the system library (BoxPath). 0 when the result
// does not fit, or when the program is hosted by the simulator but no box root
// is set: then a box path would name the PC's own /dev/pts or /mnt/hd, which
// the program must never touch.
int TraceHostPath(const char *boxPath, char *out, size_t outSize);
