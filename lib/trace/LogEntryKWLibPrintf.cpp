// The support library's own log "KWLib.log", kept only when the user created it.
#include "lib/trace/trace.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "lib/time/time.h"
#include "lib/trace/trace_impl.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"

// Formats the text (at most 511 characters), appends "<stamp> <text>\r\n" to
// KWLib.log when that file exists as a regular file (never creating it, never
// through a link) and sets the file's times to the box's local time; with Echo set also sends
// "<stamp> KWLIB - <text>\n" to the console. The stamp is the local time as
// "yyyy-mm-dd hh:mm:ss". Nothing happens for a null Format.
void LogEntryKWLibPrintf(int Echo, const char *Format, ...) {
  if (!Format || LogSilent) return;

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

  int fd = TraceHostPath(KWLIB_LOG_PATH, host, sizeof host)
               ? BoxOpenRegular(KWLIB_LOG_PATH, O_WRONLY | O_APPEND)
               : -1;
  if (fd >= 0) {
    char line[TIMEFORMAT_SIZE + KWLIB_LOG_TEXT_SIZE + 4];
    int n = snprintf(line, sizeof line, "%s %s\r\n", stamp, text);
    if (n > 0) {
      ssize_t w = write(fd, line, strlen(line));
      (void)w;
    }
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = (time_t)PvrTimeToLinux(Now(nullptr));
    times[0].tv_nsec = times[1].tv_nsec = 0;
    futimens(fd, times);
    close(fd);
  }

  if (Echo) {
    char line[TIMEFORMAT_SIZE + KWLIB_LOG_TEXT_SIZE + 16];
    snprintf(line, sizeof line, "%s KWLIB - %s\n", stamp, text);
    PrintNet(line);
  }
}
