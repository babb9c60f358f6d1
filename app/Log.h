// The program log "Morvantide.log": one time-stamped line per event, from any
// thread, echoed to the network console.
#pragma once

#include <pthread.h>
#include <stddef.h>

extern pthread_mutex_t LogMutex;

// A formatted line keeps at most LOG_LINE_SIZE - 1 bytes, cut byte-wise as
// every line has always been cut.
constexpr size_t LOG_LINE_SIZE = 512;

// Appends one line (the text is not a format). Callable from any thread.
void WriteLog(const char *text);
// Appends one line formatted as by printf, cut at LOG_LINE_SIZE - 1 bytes.
// The line is made in the caller's own stack, so any thread may call it.
void WriteLogf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// As WriteLogf, for a line that names up to two whole box paths: it is cut
// only beyond 1087 bytes (2 * BOX_PATH_SIZE + 63), room for both paths and
// the words around them.
void WriteLogPathsf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The writer underneath; the caller holds LogMutex.
void LogEntry_ThreadSafe(const char *path, const char *name, int echo, int timeFormat,
                         const char *text);

// Logs that the work file (folder: 1, the work folder) at boxPath had to be
// made anew because something else, a link say, stood in its place.
void LogReplacedWorkFile(const char *boxPath, int folder);
