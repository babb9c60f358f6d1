// The program log: one line per event with the box's local date and time,
// appended to "Morvantide.log" and echoed to the network console. Every thread
// logs through WriteLog; LogMutex keeps lines from interleaving.
#include "app/Log.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "lib/time/time.h"
#include "lib/trace/trace.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"

pthread_mutex_t LogMutex = PTHREAD_MUTEX_INITIALIZER;

static const char kLogPath[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log";
static const char kSettingsDir[] = "/mnt/hd/ProgramFiles/Settings";
static const char kLogDir[] = "/mnt/hd/ProgramFiles/Settings/Morvantide";

// Writes all of len bytes to fd; 1 on success. The log's writes bypass the
// fault hook of the file calls: the log is where their failures are told.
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
  if (text == nullptr || LogSilent) return;

  byte seconds = 0;
  dword now = Now(&seconds);
  char stamp[TIMEFORMAT_SIZE + 2];
  TimeFormat(now, seconds, timeFormat, stamp);
  if (stamp[0]) strcat(stamp, " ");

  if (path && path[0]) {
    // Appended only while it is a regular file: a link in its place (into
    // another disk or the PC's own files) is replaced, never written through.
    int replaced = 0;
    int fd = BoxOpenAppend(path, 0666, &replaced);
    if (fd >= 0) {
      if (replaced) {
        char note[BOX_PATH_SIZE + 80];
        snprintf(note, sizeof note,
                 "'%s' was not a regular file and has been replaced by a new one", path);
        WriteAll(fd, stamp, strlen(stamp));
        WriteAll(fd, note, strlen(note));
        WriteAll(fd, "\r\n", 2);
      }
      WriteAll(fd, stamp, strlen(stamp));
      WriteAll(fd, text, strlen(text));
      WriteAll(fd, "\r\n", 2);
      // The box's own clock, not the PC's, dates the file.
      struct timespec times[2];
      times[0].tv_sec = times[1].tv_sec = (time_t)PvrTimeToLinux(Now(nullptr));
      times[0].tv_nsec = times[1].tv_nsec = 0;
      futimens(fd, times);
      close(fd);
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
    BoxMkdir(kSettingsDir, 0777);
    BoxMkdir(kLogDir, 0777);
    FirstCall = 0;
  }
  LogEntry_ThreadSafe(kLogPath, "Morvantide", 1, 5, text);
  pthread_mutex_unlock(&LogMutex);
}

void LogReplacedWorkFile(const char *boxPath, int folder) {
  char line[BOX_PATH_SIZE + 80];
  snprintf(line, sizeof line, "'%s' was not a %s and has been replaced by a new one",
           boxPath ? boxPath : "", folder ? "folder" : "regular file");
  WriteLog(line);
}
