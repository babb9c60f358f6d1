// Runs the stripping tool as a child process for one recording. Everything the
// child needs (paths, argument list, log header) is prepared before the fork,
// so that the child only opens, writes, moves descriptors and executes: the
// firmware's process has other threads, and a forked child of such a process
// must not allocate or take locks.
//
// The output gets a name that no file of its set holds yet (Film_strip.rec, or
// Film_strip-2.rec and so on when that is a recording of its own), so whatever
// carries that name afterwards is the tool's: only that is ever renamed or
// deleted. An output replaces the source only when it is a transport stream no
// larger than the source; any other is left where the tool wrote it.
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

#include "app/Log.h"
#include "app/TSTools.h"
#include "lib/firmware/firmware.h"
#include "lib/hdd/hdd.h"
#include "lib/time/time.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"

#define TRIMWELL_TOOL "/mnt/hd/ProgramFiles/Trimwell"
#define TRIMWELL_LOG "/mnt/hd/ProgramFiles/Settings/Clipwright/Trimwell.log"

// Bytes of one progress record on the tool's standard error.
static const int kRecordSize = 6;
// Longest argument list: name, -s, -e, -t/-tt, input, output, end mark.
static const int kMaxArgs = 7;
// Numbers tried for a free output name: Film_strip.rec, then -2 up to this.
static const int kMaxOutputNumber = 99;
// Progress bytes taken from the pipe in one poll at most: far more than a tool
// writes between two polls, few enough that a tool writing without pause
// cannot hold a poll for long.
static const int kMaxReadPerPoll = 1 << 20;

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
  char box[512];
  if (!name || !folder || snprintf(box, sizeof box, "%s/%s", folder, name) >= (int)sizeof box)
    return 0;
  struct stat st;
  return BoxStat(box, &st);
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

// Renames never replace: a name still taken leaves the file where it is.
static int RenameBox(const char *fromBox, const char *toBox) { return HDD_RenameNoReplace(fromBox, toBox); }

int HDD_Rename2(const char *from, const char *to, const char *folder, int withInfNav,
                int withCutSrt) {
  if (!from || !to || !folder) return 0;
  static const char *const kAppended[] = {"", ".inf", ".nav"};
  for (int i = 0; i < (withInfNav ? 3 : 1); i++) {
    char a[512], b[512];
    int ok = snprintf(a, sizeof a, "%s/%s%s", folder, from, kAppended[i]) < (int)sizeof a &&
             snprintf(b, sizeof b, "%s/%s%s", folder, to, kAppended[i]) < (int)sizeof b &&
             RenameBox(a, b);
    // Side files follow only a file that moved: alone they would join
    // whatever set holds the new name.
    if (i == 0 && !ok) return 0;
  }
  if (!withCutSrt) return 1;
  static const char *const kReplaced[] = {".cut", ".srt"};
  for (const char *ext : kReplaced) {
    char a[512], b[512];
    if (GetFileNameFromRec(from, folder, ext, a) && GetFileNameFromRec(to, folder, ext, b))
      RenameBox(a, b);
  }
  return 1;
}

void HDD_Delete2(const char *name, const char *folder, int withSideFiles, int withSrt) {
  if (!name || !folder) return;
  char path[512];
  static const char *const kAppended[] = {"", ".inf", ".nav"};
  for (int i = 0; i < (withSideFiles ? 3 : 1); i++) {
    if (snprintf(path, sizeof path, "%s/%s%s", folder, name, kAppended[i]) < (int)sizeof path)
      BoxUnlink(path);
  }
  if (withSideFiles && GetFileNameFromRec(name, folder, ".cut", path)) BoxUnlink(path);
  if (withSrt && GetFileNameFromRec(name, folder, ".srt", path)) BoxUnlink(path);
}

// out = name with insert placed before its extension ("Film.rec" -> "Film_strip.rec");
// appended when there is no '.'. 0 when it does not fit.
static int InsertBeforeExtension(const char *name, const char *insert, char *out, size_t outSize) {
  const char *dot = strrchr(name, '.');
  size_t stem = dot ? (size_t)(dot - name) : strlen(name);
  return snprintf(out, outSize, "%.*s%s%s", (int)stem, name, insert, dot ? dot : "") <
         (int)outSize;
}

// The names of the file set of folder/name as this module handles them:
// the file, ".inf" and ".nav" appended, ".cut", ".cut.bak" and ".srt" in
// place of its extension. 0 when one does not fit.
static const int kSetSize = 6;
static int SetNames(const char *name, const char *folder, char out[kSetSize][BOX_PATH_SIZE]) {
  static const char *const kAppended[] = {"", ".inf", ".nav"};
  static const char *const kReplaced[] = {".cut", ".cut.bak", ".srt"};
  for (int i = 0; i < 3; i++)
    if (snprintf(out[i], BOX_PATH_SIZE, "%s/%s%s", folder, name, kAppended[i]) >= (int)BOX_PATH_SIZE)
      return 0;
  for (int i = 0; i < 3; i++)
    if (!GetFileNameFromRec(name, folder, kReplaced[i], out[3 + i])) return 0;
  return 1;
}

// Finds the name for name in folder with insert before its extension
// ("_strip", "_bak"), then with "-2", "-3" ... after it, that no file of its
// set holds yet. 1 with the name in out, 0 when there is none.
static int FreeSetName(const char *name, const char *folder, const char *insert, char *out,
                       size_t outSize) {
  const char *dot = strrchr(name, '.');
  size_t stem = dot ? (size_t)(dot - name) : strlen(name);
  for (int number = 1; number <= kMaxOutputNumber; number++) {
    char suffix[16] = "";
    if (number > 1) snprintf(suffix, sizeof suffix, "-%d", number);
    if (snprintf(out, outSize, "%.*s%s%s%s", (int)stem, name, insert, suffix, dot ? dot : "") >=
        (int)outSize)
      return 0;
    char set[kSetSize][BOX_PATH_SIZE];
    if (!SetNames(out, folder, set)) return 0;
    int taken = 0;
    for (int i = 0; i < kSetSize && !taken; i++) taken = BoxFileId(set[i], nullptr, nullptr);
    if (!taken) return 1;
  }
  return 0;
}

// Why an output must not replace its source; null when it may.
static const char *RejectOutput(void) {
  char out[BOX_SIDECAR_PATH_SIZE], src[BOX_SIDECAR_PATH_SIZE];
  if (snprintf(out, sizeof out, "%s/%s", TW_OrigDir, TW_StripName) >= (int)sizeof out ||
      snprintf(src, sizeof src, "%s/%s", TW_OrigDir, TW_OrigName) >= (int)sizeof src)
    return "  ...the stripped file cannot be named; the recording stays as it was";
  byte head[TS_M2TS_SIZE + TS_M2TS_PREFIX + 1];
  ssize_t n = -1;
  int fd = BoxOpenRegular(out, O_RDONLY);
  if (fd >= 0) {
    n = BoxRead(fd, head, sizeof head);
    close(fd);
  }
  // A stream starts with a sync byte, 188 bytes before the next one, or with
  // a 4-byte time code before each (192-byte units).
  auto syncAt = [&](ssize_t at, ssize_t next) {
    return n > at && head[at] == TS_SYNC_BYTE && (n <= next || head[next] == TS_SYNC_BYTE);
  };
  if (n < TS_PACKET_SIZE ||
      !(syncAt(0, TS_PACKET_SIZE) || syncAt(TS_M2TS_PREFIX, TS_M2TS_PREFIX + TS_M2TS_SIZE)))
    return "  ...the stripped file is no transport stream; the recording stays as it was";
  if (GetFileSize(out) > GetFileSize(src))
    return "  ...the stripped file is larger than the recording; the recording stays as it was";
  return nullptr;
}

// Appends text to a fixed buffer; 0 when it does not fit.
static int Append(char *buffer, size_t size, const char *text) {
  size_t used = strlen(buffer);
  if (used + strlen(text) >= size) return 0;
  strcpy(buffer + used, text);
  return 1;
}

// Everything the child uses, made before the fork.
static char ToolPath[HOST_PATH_SIZE], InputPath[HOST_PATH_SIZE], OutputPath[HOST_PATH_SIZE];
static char ArgStrings[4][12];
static char *Argv[kMaxArgs];
static char LogHeader[160];
static char LogCalled[4096];

// Sets TW_OrigDir, TW_OutDir and the three names for the recording at path;
// 0 (the names untouched) when path has no folder, a part does not fit its
// field or no free output name is left.
static int PrepareNames(const char *path) {
  const char *slash = strrchr(path, '/');
  if (!slash) return 0;
  size_t dirLen = (size_t)(slash - path);
  // Names cut to fit their fields would point at other files: refuse instead.
  if (dirLen >= sizeof TW_OrigDir || strlen(slash + 1) >= sizeof TW_OrigName) return 0;
  char name[sizeof TW_OrigName], strip[sizeof TW_StripName], bak[sizeof TW_BakName];
  char dir[sizeof TW_OrigDir];
  snprintf(name, sizeof name, "%s", slash + 1);
  memcpy(dir, path, dirLen);
  dir[dirLen] = '\0';
  if (!FreeSetName(name, dir, "_strip", strip, sizeof strip) ||
      !InsertBeforeExtension(name, "_bak", bak, sizeof bak))
    return 0;
  memcpy(TW_OrigDir, dir, dirLen + 1);
  strcpy(TW_OutDir, TW_OrigDir);
  strcpy(TW_OrigName, name);
  strcpy(TW_StripName, strip);
  strcpy(TW_BakName, bak);
  return 1;
}

// Fills Argv (null-terminated) with the tool's options and the host paths of
// input and output; returns the argument count, 0 when a path cannot be had.
static int BuildArgv(int stripEPG, int stripTeletext, int keepSubtitles) {
  if (!BoxPath(TRIMWELL_TOOL, ToolPath, sizeof ToolPath) ||
      !HostPath2(TW_OrigName, TW_OrigDir, "", InputPath, sizeof InputPath) ||
      !HostPath2(TW_StripName, TW_OutDir, "", OutputPath, sizeof OutputPath))
    return 0;
  int argc = 0;
  snprintf(ArgStrings[0], sizeof ArgStrings[0], "%s", "Trimwell");
  snprintf(ArgStrings[1], sizeof ArgStrings[1], "%s", "-s");
  snprintf(ArgStrings[2], sizeof ArgStrings[2], "%s", "-e");
  snprintf(ArgStrings[3], sizeof ArgStrings[3], "%s", keepSubtitles ? "-tt" : "-t");
  Argv[argc++] = ArgStrings[0];
  Argv[argc++] = ArgStrings[1];
  if (stripEPG) Argv[argc++] = ArgStrings[2];
  if (stripTeletext) Argv[argc++] = ArgStrings[3];
  Argv[argc++] = InputPath;
  Argv[argc++] = OutputPath;
  Argv[argc] = nullptr;
  return argc;
}

// Formats the two blocks the child writes to the tool's log: the start line
// with the box's time and the command line (arguments with blanks quoted).
// 0 when the command line does not fit.
static int BuildLogHeader(int argc) {
  // The box's local time is kept as if it were UTC: printed as it stands.
  byte seconds = 0;
  time_t local = (time_t)PvrTimeToLinux(Now(&seconds)) + seconds;
  struct tm tmLocal;
  char when[32] = "";
  if (gmtime_r(&local, &tmLocal) && asctime_r(&tmLocal, when)) when[strcspn(when, "\n")] = '\0';
  snprintf(LogHeader, sizeof LogHeader,
           "\r\n=========================================================\r\n"
           "*** Trimwell started %s \r\n",
           when);
  strcpy(LogCalled, "Called: ");
  int fits = 1;
  for (int i = 0; i < argc; i++) {
    fits &= Append(LogCalled, sizeof LogCalled, strchr(Argv[i], ' ') ? " \"" : " ");
    fits &= Append(LogCalled, sizeof LogCalled, Argv[i]);
    if (strchr(Argv[i], ' ')) fits &= Append(LogCalled, sizeof LogCalled, "\"");
  }
  fits &= Append(LogCalled, sizeof LogCalled, "\r\n");
  return fits;
}

// Forks and executes the tool with its log on standard output and the
// progress pipe on standard error. 1 with Trimwell_Pid set; 0 when the fork
// fails (Trimwell_Pid stays 0, no pipe is left open).
static int SpawnTool(void) {
  const size_t headerLen = strlen(LogHeader), calledLen = strlen(LogCalled);

  // The tool's log is opened here for the child: appended while it is a
  // regular file, made anew when a link stands in its place. Without its
  // folder the tool runs without a log.
  int replaced = 0;
  int logFd = BoxOpenAppend(TRIMWELL_LOG, 0666, &replaced);
  if (replaced) LogReplacedWorkFile(TRIMWELL_LOG, 0);

  // Without a pipe the tool still runs; its progress stays at 0.
  if (pipe(pipefd) != 0) {
    pipefd[0] = pipefd[1] = -1;
  } else {
    int on = 1;
    ioctl(pipefd[0], FIONBIO, &on);
    fcntl(pipefd[0], F_SETFD, FD_CLOEXEC);
  }

  pid_t pid = BoxFork();
  if (pid == 0) {
    int fd = logFd;
    if (fd >= 0) {
      ssize_t w = write(fd, LogHeader, headerLen);
      w = write(fd, LogCalled, calledLen);
      (void)w;
      if (fd != STDOUT_FILENO) {
        dup2(fd, STDOUT_FILENO);
        close(fd);
      } else {
        fcntl(fd, F_SETFD, 0);  // opened close-on-exec for the parent's sake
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
    execv(ToolPath, Argv);
    _exit(127);
  }
  ClosePipeEnd(1);
  if (logFd >= 0) close(logFd);
  if (pid < 0) {
    ClosePipeEnd(0);
    return 0;
  }
  Trimwell_Pid = (int)pid;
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
  if (!PrepareNames(path)) return 0;
  const int argc = BuildArgv(stripEPG, stripTeletext, keepSubtitles);
  if (argc == 0 || !BuildLogHeader(argc)) return 0;
  return SpawnTool();
}

// Takes every progress record the pipe holds (at most kMaxReadPerPoll bytes),
// so a tool that writes faster than it is polled never blocks on a full pipe;
// the last complete record counts, a partial one waits for the next call.
static void ReadProgress(void) {
  int taken = 0;
  while (pipefd[0] >= 0 && taken < kMaxReadPerPoll) {
    char chunk[4096];
    ssize_t n = BoxRead(pipefd[0], chunk, sizeof chunk);
    if (n <= 0) break;
    taken += (int)n;
    for (ssize_t i = 0; i < n; i++) {
      Record[ReadBytes++] = chunk[i];
      if (ReadBytes == kRecordSize) {
        Record[kRecordSize] = '\0';
        Trimwell_Percent = atoi(Record);
        ReadBytes = 0;
      }
    }
  }
}

int Trimweller_WaitFinished(int *percent) {
  if (Trimwell_Pid == 0) return 1;
  int status = 0;
  pid_t r = waitpid((pid_t)Trimwell_Pid, &status, WNOHANG);
  // A child that can no longer be waited for has ended for us: polling it
  // further would keep the run in this state for ever.
  if (r == (pid_t)Trimwell_Pid || (r < 0 && errno == ECHILD)) {
    if (r > 0 && WIFEXITED(status)) Trimwell_Return = WEXITSTATUS(status);
    ReadProgress();  // what the tool wrote last
    if (percent) *percent = Trimwell_Percent;
    Trimwell_Pid = 0;
    ClosePipeEnd(0);
    return 1;
  }
  ReadProgress();
  if (percent) *percent = Trimwell_Percent;
  return 0;
}

void Trimweller_Finish(int keepBackup) {
  if (Trimwell_Pid != 0) return;
  if (Trimwell_Return == 0 && HDD_Exist2(TW_StripName, TW_OrigDir)) {
    // An output that is no stream (an empty one included) or that grew would
    // destroy the recording: the recording stays, and the output is left as a
    // failed run leaves it.
    const char *why = RejectOutput();
    if (why) {
      WriteLog(why);
    } else if (!FreeSetName(TW_OrigName, TW_OrigDir, "_bak", TW_BakName, sizeof TW_BakName) ||
               !HDD_Rename2(TW_OrigName, TW_BakName, TW_OrigDir, 1, 1)) {
      // The recording is set aside before anything takes its name, so that
      // no failed step can leave the disk without it.
      WriteLog("  ...Stripping failed: the recording could not be set aside; it stays as it was");
    } else if (!HDD_Rename2(TW_StripName, TW_OrigName, TW_OrigDir, 1, 1)) {
      HDD_Rename2(TW_BakName, TW_OrigName, TW_OrigDir, 1, 1);
      WriteLog("  ...Stripping failed: the stripped recording could not take its name; the recording "
               "stays as it was");
    } else {
      if (!keepBackup) HDD_Delete2(TW_BakName, TW_OrigDir, 1, 1);
      WriteLog("  ...Stripping finished");
    }
  } else {
    // Told, so that the log shows every recording the tool left as it was.
    char line[128];
    if (Trimwell_Return < 0)
      snprintf(line, sizeof line, "  ...Stripping failed: the tool ended abnormally; the recording stays as it was");
    else if (Trimwell_Return != 0)
      snprintf(line, sizeof line, "  ...Stripping failed: exit code %d; the recording stays as it was",
               Trimwell_Return);
    else
      snprintf(line, sizeof line, "  ...Stripping failed: no stripped file; the recording stays as it was");
    WriteLog(line);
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
