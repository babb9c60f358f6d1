// Runs the stripping tool as a child process for one recording. Everything the
// child needs (paths, argument list, log header) is prepared before the fork,
// so that the child only opens, writes, moves descriptors and executes: the
// firmware's process has other threads, and a forked child of such a process
// must not allocate or take locks.
#include "strip/Trimweller.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "lib/firmware/firmware.h"
#include "lib/time/time.h"
#include "platform/boxpath.h"

#define TRIMWELL_TOOL "/mnt/hd/ProgramFiles/Trimwell"
#define TRIMWELL_LOG "/mnt/hd/ProgramFiles/Settings/Clipwright/Trimwell.log"

// Bytes of one progress record on the tool's standard error.
static const int kRecordSize = 6;
// Longest argument list: name, -s, -e, -t/-tt, input, output, end mark.
static const int kMaxArgs = 7;

char TW_OrigDir[512];
char TW_OutDir[512];
char TW_OrigName[127];
char TW_StripName[127];
char TW_BakName[127];
int Trimwell_Pid = 0;
int Trimwell_Percent = 0;
int Trimwell_Return = -1;

// The progress pipe; -1 stands for none. A partly read record stays here with
// ReadBytes from one poll to the next.
static int pipefd[2] = {-1, -1};
static int ReadBytes = 0;
static char Record[kRecordSize + 1];

static void ClosePipeEnd(int end) {
  if (pipefd[end] >= 0) close(pipefd[end]);
  pipefd[end] = -1;
}

// "folder/name" as a host path; 0 when it does not fit.
static int HostPath2(const char *name, const char *folder, const char *suffix, char *out,
                     size_t outSize) {
  char box[512];
  if (snprintf(box, sizeof box, "%s/%s%s", folder, name, suffix) >= (int)sizeof box) return 0;
  return BoxPath(box, out, outSize) != nullptr;
}

int HDD_Exist2(const char *name, const char *folder) {
  char host[HOST_PATH_SIZE];
  if (!name || !folder || !HostPath2(name, folder, "", host, sizeof host)) return 0;
  return access(host, F_OK) == 0;
}

int GetFileNameFromRec(const char *name, const char *folder, const char *extension, char *out) {
  if (!name || !folder || !extension || !out) return 0;
  char path[512];
  if (snprintf(path, sizeof path, "%s/%s", folder, name) >= (int)sizeof path) return 0;
  // Only a dot of the file name counts, not one of a folder.
  char *slash = strrchr(path, '/');
  char *dot = strrchr(slash, '.');
  if (dot) *dot = '\0';
  if (strlen(path) + strlen(extension) >= sizeof path) return 0;
  strcat(path, extension);
  strcpy(out, path);
  return 1;
}

static void RenameBox(const char *fromBox, const char *toBox) {
  char from[HOST_PATH_SIZE], to[HOST_PATH_SIZE];
  if (BoxPath(fromBox, from, sizeof from) && BoxPath(toBox, to, sizeof to)) rename(from, to);
}

static void UnlinkBox(const char *box) {
  char host[HOST_PATH_SIZE];
  if (BoxPath(box, host, sizeof host)) unlink(host);
}

void HDD_Rename2(const char *from, const char *to, const char *folder, int withInfNav,
                 int withCutSrt) {
  if (!from || !to || !folder) return;
  static const char *const kAppended[] = {"", ".inf", ".nav"};
  for (int i = 0; i < (withInfNav ? 3 : 1); i++) {
    char a[512], b[512];
    if (snprintf(a, sizeof a, "%s/%s%s", folder, from, kAppended[i]) < (int)sizeof a &&
        snprintf(b, sizeof b, "%s/%s%s", folder, to, kAppended[i]) < (int)sizeof b)
      RenameBox(a, b);
  }
  if (!withCutSrt) return;
  static const char *const kReplaced[] = {".cut", ".srt"};
  for (const char *ext : kReplaced) {
    char a[512], b[512];
    if (GetFileNameFromRec(from, folder, ext, a) && GetFileNameFromRec(to, folder, ext, b))
      RenameBox(a, b);
  }
}

void HDD_Delete2(const char *name, const char *folder, int withSideFiles, int withSrt) {
  if (!name || !folder) return;
  char path[512];
  static const char *const kAppended[] = {"", ".inf", ".nav"};
  for (int i = 0; i < (withSideFiles ? 3 : 1); i++) {
    if (snprintf(path, sizeof path, "%s/%s%s", folder, name, kAppended[i]) < (int)sizeof path)
      UnlinkBox(path);
  }
  if (withSideFiles && GetFileNameFromRec(name, folder, ".cut", path)) UnlinkBox(path);
  if (withSrt && GetFileNameFromRec(name, folder, ".srt", path)) UnlinkBox(path);
}

// out = name with insert placed before its extension ("Film.rec" -> "Film_strip.rec");
// appended when there is no '.'. 0 when it does not fit.
static int InsertBeforeExtension(const char *name, const char *insert, char *out, size_t outSize) {
  const char *dot = strrchr(name, '.');
  size_t stem = dot ? (size_t)(dot - name) : strlen(name);
  return snprintf(out, outSize, "%.*s%s%s", (int)stem, name, insert, dot ? dot : "") <
         (int)outSize;
}

// Appends text to a fixed buffer; 0 when it does not fit.
static int Append(char *buffer, size_t size, const char *text) {
  size_t used = strlen(buffer);
  if (used + strlen(text) >= size) return 0;
  strcpy(buffer + used, text);
  return 1;
}

int Trimweller_Launch(const char *path, int stripEPG, int stripTeletext, int keepSubtitles) {
  if (!path || !path[0]) return 0;
  // One job at a time: a second launch would lose the first child.
  if (Trimwell_Pid != 0) return 0;
  Trimwell_Return = -1;
  Trimwell_Percent = 0;
  ReadBytes = 0;
  Trimwell_Pid = 0;

  const char *slash = strrchr(path, '/');
  if (!slash) return 0;
  size_t dirLen = (size_t)(slash - path);
  // Names cut to fit their fields would point at other files: refuse instead.
  if (dirLen >= sizeof TW_OrigDir || strlen(slash + 1) >= sizeof TW_OrigName) return 0;
  char name[sizeof TW_OrigName], strip[sizeof TW_StripName], bak[sizeof TW_BakName];
  snprintf(name, sizeof name, "%s", slash + 1);
  if (!InsertBeforeExtension(name, "_strip", strip, sizeof strip) ||
      !InsertBeforeExtension(name, "_bak", bak, sizeof bak))
    return 0;
  memcpy(TW_OrigDir, path, dirLen);
  TW_OrigDir[dirLen] = '\0';
  strcpy(TW_OutDir, TW_OrigDir);
  strcpy(TW_OrigName, name);
  strcpy(TW_StripName, strip);
  strcpy(TW_BakName, bak);

  // Everything the child uses, made now.
  static char tool[HOST_PATH_SIZE], logPath[HOST_PATH_SIZE], input[HOST_PATH_SIZE], output[HOST_PATH_SIZE];
  if (!BoxPath(TRIMWELL_TOOL, tool, sizeof tool) || !BoxPath(TRIMWELL_LOG, logPath, sizeof logPath) ||
      !HostPath2(TW_OrigName, TW_OrigDir, "", input, sizeof input) ||
      !HostPath2(TW_StripName, TW_OutDir, "", output, sizeof output))
    return 0;
  static char argStrings[4][12];
  static char *argv[kMaxArgs];
  int argc = 0;
  snprintf(argStrings[0], sizeof argStrings[0], "%s", "Trimwell");
  snprintf(argStrings[1], sizeof argStrings[1], "%s", "-s");
  snprintf(argStrings[2], sizeof argStrings[2], "%s", "-e");
  snprintf(argStrings[3], sizeof argStrings[3], "%s", keepSubtitles ? "-tt" : "-t");
  argv[argc++] = argStrings[0];
  argv[argc++] = argStrings[1];
  if (stripEPG) argv[argc++] = argStrings[2];
  if (stripTeletext) argv[argc++] = argStrings[3];
  argv[argc++] = input;
  argv[argc++] = output;
  argv[argc] = nullptr;

  // The box's local time is kept as if it were UTC: printed as it stands.
  static char header[160];
  byte seconds = 0;
  time_t local = (time_t)PvrTimeToLinux(Now(&seconds)) + seconds;
  struct tm tmLocal;
  char when[32] = "";
  if (gmtime_r(&local, &tmLocal) && asctime_r(&tmLocal, when)) when[strcspn(when, "\n")] = '\0';
  snprintf(header, sizeof header,
           "\r\n=========================================================\r\n"
           "*** Trimwell started %s \r\n",
           when);
  static char called[4096];
  strcpy(called, "Called: ");
  int fits = 1;
  for (int i = 0; i < argc; i++) {
    fits &= Append(called, sizeof called, strchr(argv[i], ' ') ? " \"" : " ");
    fits &= Append(called, sizeof called, argv[i]);
    if (strchr(argv[i], ' ')) fits &= Append(called, sizeof called, "\"");
  }
  fits &= Append(called, sizeof called, "\r\n");
  if (!fits) return 0;
  size_t headerLen = strlen(header), calledLen = strlen(called);

  // Without a pipe the tool still runs; its progress stays at 0.
  if (pipe(pipefd) != 0) {
    pipefd[0] = pipefd[1] = -1;
  } else {
    int on = 1;
    ioctl(pipefd[0], FIONBIO, &on);
    fcntl(pipefd[0], F_SETFD, FD_CLOEXEC);
  }

  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(logPath, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (fd >= 0) {
      ssize_t w = write(fd, header, headerLen);
      w = write(fd, called, calledLen);
      (void)w;
      if (fd != STDOUT_FILENO) {
        dup2(fd, STDOUT_FILENO);
        close(fd);
      }
    }
    if (pipefd[0] >= 0) close(pipefd[0]);
    if (pipefd[1] >= 0 && pipefd[1] != STDERR_FILENO) {
      dup2(pipefd[1], STDERR_FILENO);
      close(pipefd[1]);
    }
    // The tool starts with the signals as a program expects them, not with
    // what the firmware's thread blocks or ignores: a stop must reach it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    execv(tool, argv);
    _exit(127);
  }
  ClosePipeEnd(1);
  if (pid < 0) {
    ClosePipeEnd(0);
    return 0;
  }
  Trimwell_Pid = (int)pid;
  return 1;
}

int Trimweller_WaitFinished(int *percent) {
  if (Trimwell_Pid == 0) return 1;
  int status = 0;
  pid_t r = waitpid((pid_t)Trimwell_Pid, &status, WNOHANG);
  // A child that can no longer be waited for has ended for us: polling it
  // further would keep the run in this state for ever.
  if (r == (pid_t)Trimwell_Pid || (r < 0 && errno == ECHILD)) {
    if (r > 0 && WIFEXITED(status)) Trimwell_Return = WEXITSTATUS(status);
    Trimwell_Pid = 0;
    ClosePipeEnd(0);
    return 1;
  }
  if (pipefd[0] >= 0 && ReadBytes < kRecordSize) {
    ssize_t n = read(pipefd[0], Record + ReadBytes, (size_t)(kRecordSize - ReadBytes));
    if (n > 0) ReadBytes += (int)n;
  }
  if (ReadBytes == kRecordSize) {
    Record[kRecordSize] = '\0';
    Trimwell_Percent = atoi(Record);
    ReadBytes = 0;
  }
  if (percent) *percent = Trimwell_Percent;
  return 0;
}

void Trimweller_Finish(int keepBackup) {
  if (Trimwell_Pid != 0) return;
  char output[HOST_PATH_SIZE];
  struct stat st;
  // An empty output is no recording: keeping the source is the only safe choice.
  if (Trimwell_Return == 0 && HDD_Exist2(TW_StripName, TW_OrigDir) &&
      HostPath2(TW_StripName, TW_OrigDir, "", output, sizeof output) && stat(output, &st) == 0 &&
      st.st_size > 0) {
    if (keepBackup)
      HDD_Rename2(TW_OrigName, TW_BakName, TW_OrigDir, 1, 1);
    else
      HDD_Delete2(TW_OrigName, TW_OrigDir, 1, 1);
    HDD_Rename2(TW_StripName, TW_OrigName, TW_OrigDir, 1, 1);
  }
  Trimwell_Return = -1;
}

void Trimweller_Cancel(void) {
  if (Trimwell_Pid == 0) return;
  pid_t pid = (pid_t)Trimwell_Pid;
  kill(pid, SIGTERM);
  // The tool must be gone before its output is deleted, or it would go on
  // writing a file nobody removes. A tool that ignores the request is killed.
  for (int i = 0; i < 400; i++) {
    if (i == 200) kill(pid, SIGKILL);
    pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) break;
    usleep(10000);
  }
  Trimwell_Pid = 0;
  ClosePipeEnd(0);
  HDD_Delete2(TW_StripName, TW_OrigDir, 1, 1);
}
