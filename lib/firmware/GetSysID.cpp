// The receiver's model id.
#include "lib/firmware/firmware.h"

// Low 16 bits of the platform's system id.
word GetSysID(void) { return (word)(TAP_GetSystemId() & 0xFFFF); }
