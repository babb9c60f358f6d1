// Mapping of the box's absolute paths ("/mnt/hd/...", "/bin/find", "/dev/pts/0",
// "/proc/uptime") to the paths the system library must use. On the receiver it is
// the identity; under the simulated receiver every box path lives below one
// folder, the box root, which the host names through SimBoxRoot().
#pragma once

#include <stddef.h>

extern "C" {
// Provided by the simulated receiver (and the test host); absent on the box.
const char *SimBoxRoot(void) __attribute__((weak));
}

// The host prefix of box paths: "" on the box, the box root under the simulator.
const char *BoxRoot(void);

// Writes the host path of the box-absolute path boxPath into out (outSize bytes,
// always terminated). A relative path is copied unchanged. Returns out, or null
// when out is null; an overlong result is cut and returns null.
char *BoxPath(const char *boxPath, char *out, size_t outSize);

// Writes text in single quotes for a POSIX shell, every embedded quote closed,
// escaped and reopened, so that no character of text can change the command.
// Returns out, or null when the result does not fit.
char *ShellQuote(const char *text, char *out, size_t outSize);

// ShellQuote(BoxPath(boxPath)): a mapped path ready to be placed in a command.
char *BoxPathQuoted(const char *boxPath, char *out, size_t outSize);
