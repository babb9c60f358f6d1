// Switches the console echo of the call trace.
#include "lib/trace/trace.h"

// Initialises the trace when that has not happened, then sets the echo
// (non-zero: on).
void CallTraceEnable(int Enable) {
  if (!CallTraceInitialized) CallTraceInit();
  CallTraceEnabled = Enable;
}
