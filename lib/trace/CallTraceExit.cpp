// Closes one traced call.
#include "lib/trace/trace.h"

// Counts one level up; at depth 0 it reports an underflow instead and the
// depth stays 0. Returns at once while the trace runs its own calls.
void CallTraceExit(void) {
  if (CallTraceDoNotReenter) return;
  if (!CallTraceInitialized) CallTraceInit();
  CallTraceDoNotReenter = 1;

  if (CallLevel == 0)
    LogEntryKWLibPrintf(1, "CallLevel Underflow! (TAPID 0x%8.8x)", KWLibTAPID);
  else
    CallLevel--;

  CallTraceDoNotReenter = 0;
}
