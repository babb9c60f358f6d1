// The support library's own log "KWLib.log", kept only when the user created it.
#include "lib/trace/trace.h"

#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <utime.h>

#include "lib/time/time.h"
#include "lib/trace/trace_impl.h"
#include "platform/boxpath.h"

// Formats the text (at most 511 characters), appends "<stamp> <text>\r\n" to
// KWLib.log when that file exists (never creating it) and sets the file's
// times to the box's local time; with Echo set also sends
// "<stamp> KWLIB - <text>\n" to the console. The stamp is the local time as
// "yyyy-mm-dd hh:mm:ss". Nothing happens for a null Format.
void LogEntryKWLibPrintf(int Echo, const char *Format, ...) {
  if (!Format) return;

  char text[KWLIB_LOG_TEXT_SIZE];
  va_list args;
  va_start(args, Format);
  vsnprintf(text, sizeof text, Format, args);
  va_end(args);

  char host[HOST_PATH_SIZE];
  if (TraceHostPath(KWLIB_LOG_DIR, host, sizeof host)) mkdir(host, 0777);

  byte seconds = 0;
  dword now = Now(&seconds);
  char stamp[TIMEFORMAT_SIZE];
  TimeFormat(now, seconds, 5, stamp);

  if (TraceHostPath(KWLIB_LOG_PATH, host, sizeof host)) {
    FILE *f = fopen(host, "r+");
    if (f) {
      fseek(f, 0, SEEK_END);
      fprintf(f, "%s %s\r\n", stamp, text);
      fclose(f);
      struct utimbuf times;
      times.actime = times.modtime = (time_t)PvrTimeToLinux(Now(nullptr));
      utime(host, &times);
    }
  }

  if (Echo) {
    char line[TIMEFORMAT_SIZE + KWLIB_LOG_TEXT_SIZE + 16];
    snprintf(line, sizeof line, "%s KWLIB - %s\n", stamp, text);
    PrintNet(line);
  }
}
