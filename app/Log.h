// The program log "Morvantide.log": one time-stamped line per event, from any
// thread, echoed to the network console.
#pragma once

#include <pthread.h>

extern pthread_mutex_t LogMutex;

// Appends one line (the text is not a format). Callable from any thread.
void WriteLog(const char *text);

// The writer underneath; the caller holds LogMutex.
void LogEntry_ThreadSafe(const char *path, const char *name, int echo, int timeFormat,
                         const char *text);

// Logs that the work file (folder: 1, the work folder) at boxPath had to be
// made anew because something else, a link say, stood in its place.
void LogReplacedWorkFile(const char *boxPath, int folder);
