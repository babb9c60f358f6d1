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
