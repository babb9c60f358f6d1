// State of the call trace and the application's TAP ID as the library sees it.
#include "lib/trace/trace.h"

dword KWLibTAPID = 0;

int CallTraceInitialized = 0;
int CallTraceEnabled = 0;
int CallTraceDoNotReenter = 0;
int CallLevel = 0;
int LogSilent = 0;
