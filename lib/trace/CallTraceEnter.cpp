// Opens one traced call.
#include "lib/trace/trace.h"

#include <stdio.h>
#include <string.h>

#include "lib/text/text.h"

// Reports a nesting of 50 or more levels, echoes the name (converted to the
// platform's character set) indented by two blanks per level, at most 100,
// when the echo is on, and counts one level deeper. Returns at once while the
// trace runs its own calls, which may be traced functions themselves.
void CallTraceEnter(const char *ProcName) {
  if (CallTraceDoNotReenter) return;
  if (!CallTraceInitialized) CallTraceInit();
  CallTraceDoNotReenter = 1;

  if (CallLevel >= CALLTRACE_MAX_LEVEL)
    LogEntryKWLibPrintf(1, "CallLevel Overflow! (TAPID 0x%8.8x)", KWLibTAPID);

  if (ProcName && CallTraceEnabled) {
    char indent[CALLTRACE_MAX_INDENT + 1];
    int blanks = CallLevel * 2;
    if (blanks > CALLTRACE_MAX_INDENT) blanks = CALLTRACE_MAX_INDENT;
    if (blanks < 0) blanks = 0;
    memset(indent, ' ', (size_t)blanks);
    indent[blanks] = '\0';

    char *converted = nullptr;
    StrToISOAlloc(ProcName, &converted);
    char line[KWLIB_LOG_TEXT_SIZE];
    // Without memory for the conversion the name is echoed as it is.
    snprintf(line, sizeof line, "%s%s\n", indent, converted ? converted : ProcName);
    PrintNet(line);
    if (converted) TAP_MemFree(converted);
  }

  CallTraceDoNotReenter = 0;
  CallLevel++;
}
