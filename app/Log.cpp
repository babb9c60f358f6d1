// The program log: one line per event with the box's local date and time,
// appended to "Morvantide.log" and echoed to the network console. Every thread
// logs through WriteLog; LogMutex keeps lines from interleaving.
#include "app/Log.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "lib/time/time.h"
#include "lib/trace/trace.h"
#include "platform/boxpath.h"

pthread_mutex_t LogMutex = PTHREAD_MUTEX_INITIALIZER;

static const char kLogPath[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log";
static const char kSettingsDir[] = "/mnt/hd/ProgramFiles/Settings";
static const char kLogDir[] = "/mnt/hd/ProgramFiles/Settings/Morvantide";

// Writes all of len bytes to fd; 1 on success.
static int WriteAll(int fd, const char *data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n <= 0) return 0;
    data += n;
    len -= (size_t)n;
  }
  return 1;
}

void LogEntry_ThreadSafe(const char *path, const char *name, int echo, int timeFormat,
                         const char *text) {
  if (text == nullptr) return;

  byte seconds = 0;
  dword now = Now(&seconds);
  char stamp[TIMEFORMAT_SIZE + 2];
  TimeFormat(now, seconds, timeFormat, stamp);
  if (stamp[0]) strcat(stamp, " ");

  if (path && path[0]) {
    char hostPath[HOST_PATH_SIZE];
    if (BoxPath(path, hostPath, sizeof hostPath)) {
      int fd = open(hostPath, O_WRONLY | O_APPEND | O_CREAT, 0666);
      if (fd >= 0) {
        WriteAll(fd, stamp, strlen(stamp));
        WriteAll(fd, text, strlen(text));
        WriteAll(fd, "\r\n", 2);
        close(fd);
        // The box's own clock, not the PC's, dates the file.
        struct utimbuf times;
        times.actime = times.modtime = (time_t)PvrTimeToLinux(Now(nullptr));
        utime(hostPath, &times);
      }
    }
  }

  if (echo) {
    char buffer[600];
    if (timeFormat != 0) PrintNet(stamp);
    if (name && name[0]) {
      snprintf(buffer, sizeof buffer, "%s: ", name);
      PrintNet(buffer);
    }
    if (text[0]) {
      snprintf(buffer, sizeof buffer, "%s\n", text);
      PrintNet(buffer);
    }
  }
}

void WriteLog(const char *text) {
  static int FirstCall = 1;
  pthread_mutex_lock(&LogMutex);
  if (FirstCall) {
    char dir[HOST_PATH_SIZE];
    if (BoxPath(kSettingsDir, dir, sizeof dir)) mkdir(dir, 0777);
    if (BoxPath(kLogDir, dir, sizeof dir)) mkdir(dir, 0777);
    FirstCall = 0;
  }
  LogEntry_ThreadSafe(kLogPath, "Morvantide", 1, 5, text);
  pthread_mutex_unlock(&LogMutex);
}
