// Starts the call trace.
#include "lib/trace/trace.h"

// Marks the trace initialised, clears the guard, sets the depth to 0 and
// switches the console echo on.
void CallTraceInit(void) {
  CallTraceInitialized = 1;
  CallTraceDoNotReenter = 0;
  CallLevel = 0;
  CallTraceEnabled = 1;
}
