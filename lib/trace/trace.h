// Diagnostics of the support library: a call-depth trace around the bodies of
// traced functions, the library's own log "KWLib.log" (written only when the
// user has created that file), the echo of text to the network console, and
// the crash-check mark an application sets when it ends in order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- the program's identity
// The application's 32-bit TAP ID. The library cannot see the application's
// headers, so the application stores its ID here first thing at start-up; the
// trace's overflow lines and the message channel (lib/tapcom) use it. 0 until set.
extern dword KWLibTAPID;

// ---------------------------------------------------------------- limits
constexpr int CALLTRACE_MAX_LEVEL = 50;        // deeper nesting is reported as an overflow
constexpr int CALLTRACE_MAX_INDENT = 100;      // blanks in front of an echoed name
constexpr size_t KWLIB_LOG_TEXT_SIZE = 512;    // a formatted line holds at most 511 characters
constexpr int PRINTNET_MAX_DEVICES = 20;       // "/dev/pts/0" to "/dev/pts/19"

#define KWLIB_LOG_DIR "/mnt/hd/ProgramFiles/Settings"
#define KWLIB_LOG_PATH "/mnt/hd/ProgramFiles/Settings/KWLib.log"
#define CRASHCHECK_INI "CrashCheck.ini"

// ---------------------------------------------------------------- call trace state
extern int CallTraceInitialized;   // set by CallTraceInit
extern int CallTraceEnabled;       // 1: echo every traced call to the console
extern int CallTraceDoNotReenter;  // set while the trace runs its own calls
extern int CallLevel;              // current nesting depth

// ---------------------------------------------------------------- call trace
// Initialised, guard cleared, depth 0, echo on.
void CallTraceInit(void);
// Initialises when not done yet, then switches the echo on (non-zero) or off.
void CallTraceEnable(int Enable);
// Opens a traced call: reports an overflow at depth 50 or more to KWLib.log and
// the console, echoes the indented name when the echo is on, counts one level
// deeper. Does nothing while the trace is running its own calls.
void CallTraceEnter(const char *ProcName);
// Closes a traced call; at depth 0 it reports an underflow and the depth stays 0.
void CallTraceExit(void);

// ---------------------------------------------------------------- library log and console
// 1: every log line and console echo, the library's and the program's, goes
// nowhere and touches no file. Only for harnesses that feed a parser millions
// of inputs (fuzzing), where a file write per input would set the pace.
extern int LogSilent;
// Formats one line (at most 511 characters) and appends "<stamp> <text>\r\n" to
// KWLib.log if that file exists (the stamp is "yyyy-mm-dd hh:mm:ss" local time);
// with Echo set also sends "<stamp> KWLIB - <text>\n" to the console. Nothing
// for a null format.
void LogEntryKWLibPrintf(int Echo, const char *Format, ...) __attribute__((format(printf, 2, 3)));
// Writes Text with its terminating zero byte to the first of the consoles
// "/dev/pts/0" .. "/dev/pts/19" that opens; dropped when none does or Text is
// null. Callable from any thread.
void PrintNet(const char *Text);

// ---------------------------------------------------------------- crash check
// Sets the entry AppName of "CrashCheck.ini" (normally in /ProgramFiles/Settings)
// to 0, creating file or entry when missing; a file that cannot be read is left
// alone, a failed write leaves the old file whole. 1 when the mark was written,
// 0 otherwise (also for a null or empty name). Uses the ini store: a caller's
// open store is replaced.
int CrashCheck_Shutdown(const char *AppName);
