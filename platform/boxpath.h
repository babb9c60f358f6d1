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

// ---------------------------------------------------------------- sizes
// A box path has at most 511 bytes, as every path buffer on the box has 512.
constexpr size_t BOX_PATH_SIZE = 512;
// The longest box root a host may set is BOX_ROOT_SIZE - 1 bytes; the
// simulator refuses a longer one.
constexpr size_t BOX_ROOT_SIZE = 1536;
// A recording's box path with an ending the plug-in appends to it (".inf",
// ".nav", the nav job's ".nav.Mvt" and ".nav.orig"): a recording whose own
// path fits the box keeps room for the names of its files.
constexpr size_t BOX_SIDECAR_PATH_SIZE = BOX_PATH_SIZE + 16;
// Room for the host path of any box path (a recording's name with its ending
// too): the root in front of the box path and the terminator. Every buffer that receives BoxPath's result is this big,
// so no path the box can hold is ever cut short on the host.
constexpr size_t HOST_PATH_SIZE = BOX_ROOT_SIZE + BOX_SIDECAR_PATH_SIZE;
// Room for a host path quoted for the shell by ShellQuote: at worst four bytes
// per quote, two quotes around it.
constexpr size_t HOST_PATH_QUOTED_SIZE = 4 * HOST_PATH_SIZE + 2;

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
