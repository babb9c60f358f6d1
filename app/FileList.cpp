// The file list builder. find lists the recordings into the raw list; one pass
// over it repairs each recording and decides its action flags, and the
// recordings with work to do go to the process list that the state machine
// then reads line by line.
#include "app/FileList.h"

#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

#include "app/InfTools.h"
#include "app/Log.h"
#include "app/Morvantide.h"
#include "app/Settings.h"
#include "app/TSTools.h"
#include "app/Tools.h"
#include "lib/hdd/hdd.h"
#include "lib/text/text.h"
#include "lib/time/time.h"
#include "nav/InfRebuild.h"
#include "nav/Orphans.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"

// Folders whose recordings are never scanned or moved: the firmware works on
// them itself.
static const char kADFolder[] = "/mnt/hd/DataFiles/AutoDescramble";
static const char kTimeShiftFolder[] = "/mnt/hd/DataFiles/TimeShift";
// The folder of the two lists.
static const char kWorkFolder[] = "/mnt/hd/tmp";

static char FileListLog[512];

// The find command of the pass. Paths are mapped and quoted, so a box root or
// folder name cannot change the command.
static int BuildFindCommand(const char *folder, int recursive, int otherFileSystems, char *cmd,
                            size_t size) {
  static char find[HOST_PATH_QUOTED_SIZE], dir[HOST_PATH_QUOTED_SIZE];
  if (!BoxPathQuoted("/bin/find", find, sizeof find) || !BoxPathQuoted(folder, dir, sizeof dir))
    return 0;
  int n = snprintf(cmd, size, "%s %s -type f -name \"*.rec\" -o -name \"*.mpg\"%s%s", find, dir,
                   recursive ? "" : " -maxdepth 1", otherFileSystems ? "" : " -xdev");
  return n > 0 && (size_t)n < size;
}

// A work file made anew at boxPath, never written through whatever stood in
// its place (which is logged when it was no regular file). Null on failure.
static FILE *CreateWorkFile(const char *boxPath) {
  int replaced = 0;
  FILE *f = BoxFcreateNew(boxPath, "w", &replaced);
  if (replaced) LogReplacedWorkFile(boxPath, 0);
  return f;
}

// Runs find and keeps what it prints in a new raw list. 1 when find ran; else
// no raw list is left, so that a find that could not run never passes for an
// empty disk.
static int ListRecordings(const char *folder, int recursive, int otherFileSystems) {
  static char cmd[2 * HOST_PATH_QUOTED_SIZE + 128];
  if (!BuildFindCommand(folder, recursive, otherFileSystems, cmd, sizeof cmd)) return 0;
  FILE *raw = CreateWorkFile(FILELIST_RAW);
  if (!raw) return 0;
  int ran = 0;
  // The plug-in writes the list itself: a shell's ">>" would follow a link
  // planted in the list's place.
  FILE *found = BoxPopen(cmd, "r");
  if (found) {
    static char block[4096];
    size_t n;
    int written = 1;
    while ((n = BoxFread(block, 1, sizeof block, found)) > 0)
      written = BoxFwrite(block, 1, n, raw) == n && written;
    // A list cut short by a failed read must not pass for all of find's output.
    int readFailed = BoxFerror(found);
    int rc = pclose(found);
    ran = written && !readFailed && rc != -1 &&
          !(WIFEXITED(rc) && (WEXITSTATUS(rc) == 126 || WEXITSTATUS(rc) == 127));
  }
  if (fclose(raw) != 0) ran = 0;
  if (!ran) BoxUnlink(FILELIST_RAW);
  return ran;
}

// Turns a host path printed by find back into its box path, in place. 0 when
// it does not lie below the searched folder (a line broken by a line feed in
// a file name, for instance) or the box path would not fit.
static int ToBoxPath(char *line, size_t size, const char *folder) {
  char host[HOST_PATH_SIZE];
  if (!BoxPath(folder, host, sizeof host)) return 0;
  size_t hl = strlen(host), fl = strlen(folder), ll = strlen(line);
  if (ll <= hl || strncmp(line, host, hl) != 0 || line[hl] != '/') return 0;
  if (fl + (ll - hl) >= size) return 0;
  memmove(line + fl, line + hl, ll - hl + 1);
  memcpy(line, folder, fl);
  return 1;
}

int FileListTakeLine(char *line, size_t size, const char *folder) {
  if (!line || !folder) return 0;
  // Judged on the host path, whose end is the box path's, so that a line not
  // taken stays as it was.
  const char *slash = strrchr(line, '/');
  if (slash > line && slash[-1] == '-') return 0;  // folder name ends in '-'
  // Only what find was asked for: a line feed in a file name splits it into
  // pieces that must not pass for recordings.
  if (!(StringEndsWith(line, ".rec") || StringEndsWith(line, ".mpg"))) return 0;
  return ToBoxPath(line, size, folder);
}

uint8_t FileListFlags(const char *path, byte Crypt, byte Scanned, byte DoNotScan,
                      byte HasBeenStripped, byte ToBeStripped) {
  int S = Scanned != 0, D = DoNotScan != 0;
  int quorrel = 0, nav = 0, move = 0, strip = 0;
  if (!(S && D)) {
    quorrel = QuorrelEnabled != 0 && Crypt != 0 && !S && !D;
    move = QuorrelEnabled != 0 && !S && D;
    // Both are asked in this order: hasNAV also removes an empty nav file.
    int navMissing = !hasNAV(path);
    int radio = isRadioService(path);
    nav = navMissing && !radio;
    if (strstr(path, kADFolder) || strstr(path, kTimeShiftFolder)) quorrel = nav = move = 0;
  }
  int clearOrScanned = Crypt == 0 || Crypt == 2 || quorrel;
  if (TrimwellEnabled == 1)
    strip = ToBeStripped != 0 && TrimwellAvail == 1 && clearOrScanned;
  else if (TrimwellEnabled == 2)
    strip = HasBeenStripped == 0 && TrimwellAvail == 1 && clearOrScanned;
  return (uint8_t)((quorrel ? DoQuorrelScan : 0) | (nav ? DoNavScan : 0) |
                   (move ? DoADMove : 0) | (strip ? DoStrip : 0));
}

int FileListShouldList(const char *path, uint8_t flags, byte Scanned, byte DoNotScan) {
  if (flags & DoQuorrelScan) return 1;
  if (flags & DoNavScan) {
    if (flags & DoADMove) return 1;
    if (isCIPRec(path)) {
      if (!Scanned && !DoNotScan) {
        snprintf(FileListLog, sizeof FileListLog, "'%s' might be a CI+ recording. Ignoring it.",
                 path);
        WriteLog(FileListLog);
        SetMvtScannedFlag(path);
      }
      return 0;
    }
    return 1;
  }
  return (flags & (DoADMove | DoStrip)) != 0;
}

// Gives the recording its .inf's start time when its own file time is unset.
static void RepairTimeStamp(const char *path) {
  if (Unix2TFTime(HDD_GetFileTimeByFileName(path)) >= OLDEST_TRUSTED_TF_TIME) return;
  dword repaired = 0;
  if (!HDD_RepairTimeStamp(path, &repaired)) return;
  char when[TIMEFORMAT_SIZE];
  TimeFormat(repaired, 0, 4, when);
  snprintf(FileListLog, sizeof FileListLog, "Corrected file time stamp of '%s' to %s", path,
           when);
  WriteLog(FileListLog);
}

// Repairs an invalid file name in place and logs the new name, so that the
// log tells every rename of a recording.
static void RepairFileName(char *path) {
  char before[BOX_PATH_SIZE];
  snprintf(before, sizeof before, "%s", path);
  if (!FixInvalidFileName(path) || strcmp(before, path) == 0) return;
  char line[2 * BOX_PATH_SIZE + 32];
  snprintf(line, sizeof line, "Corrected file name '%s' to '%s'", before, path);
  WriteLog(line);
}

// Repairs one recording and decides on it; 1 when it was listed.
static int HandleRecording(char *path, FILE *out, char *lastFolder) {
  if (RemoveOrphanedFiles) {
    size_t fl = (size_t)(strrchr(path, '/') - path);
    if (fl < 512 && (strncmp(lastFolder, path, fl) != 0 || lastFolder[fl] != '\0')) {
      memcpy(lastFolder, path, fl);
      lastFolder[fl] = '\0';
      RemoveOrphans(lastFolder);
    }
  }
  if (FixFileNames) RepairFileName(path);
  if (!hasINF(path) && !FixInfFile(path) && FixInfFileMayRetry()) {
    // Scanned without its header, the recording would keep the rebuilt
    // header's defaults for good: both wait for the next run.
    WriteLog("  ...left for the next run");
    return 0;
  }
  RepairTimeStamp(path);

  // Sentinels tell a header that cannot be read from one that says 0.
  byte crypt = GetCryptFlag(path);
  byte S = 0xFF, D = 0, stripped = 0, toStrip = 0, scrambled = 0;
  GetScanFlagsFromInf(path, &S, &D, &stripped, &toStrip, &scrambled);
  if (S == 0xFF) {
    // No header to record a result in: only what cannot repeat forever, a nav
    // scan; no encryption scan, no move, no stripping.
    S = mvt_HasBeenScanned;
    D = 0;
    stripped = tw_HasBeenStripped;
    toStrip = 0;
  }
  if (StateDebug) {
    WriteLog(path);
    snprintf(FileListLog, sizeof FileListLog,
             "  ...Crypt=%d, mvt_HasBeenScanned=%d, iqt_DoNotScan=%d, tw_HasBeenStripped=%d, "
             "tw_ToBeStripped=%d, tw_ScrambledPackets=%d",
             crypt, S ? 1 : 0, D ? 1 : 0, stripped ? 1 : 0, toStrip ? 1 : 0, scrambled ? 1 : 0);
    WriteLog(FileListLog);
  }
  ClearTSFlag(path);

  uint8_t flags = FileListFlags(path, crypt, S, D, stripped, toStrip);
  if (StateDebug) {
    snprintf(FileListLog, sizeof FileListLog,
             "  ...DoQuorrelScan=%d, DoNavScan=%d, DoADMove=%d, DoStrip=%d",
             (flags & DoQuorrelScan) ? 1 : 0, (flags & DoNavScan) ? 1 : 0,
             (flags & DoADMove) ? 1 : 0, (flags & DoStrip) ? 1 : 0);
    WriteLog(FileListLog);
  }
  if (!FileListShouldList(path, flags, S, D)) return 0;
  // The state machine reads lines of at most 511 characters.
  if (strlen(path) + 4 > 511) return 0;
  char entry[BOX_PATH_SIZE + 8];
  int n = snprintf(entry, sizeof entry, "%2.2x %s\n", flags, path);
  if (n <= 0 || (size_t)n >= sizeof entry || BoxFwrite(entry, 1, (size_t)n, out) != (size_t)n) return 0;
  TotalFileSize += GetFileSize(path);
  NrOfFilesToProcess++;
  return 1;
}

int BuildFileList(const char *folder, int recursive, int otherFileSystems) {
  FileSizeProcessed = 0;
  NrOfFilesToProcess = 0;
  TotalFileSize = 0;
  if (!folder || !folder[0]) return 0;

  // The work folder must be a real one: a link in its place would take both
  // lists out of the disk.
  int replaced = 0;
  BoxMakeFolder(kWorkFolder, 0777, &replaced);
  if (replaced) LogReplacedWorkFile(kWorkFolder, 1);
  FILE *raw = ListRecordings(folder, recursive, otherFileSystems)
                  ? BoxFopenRegular(FILELIST_RAW, "r")
                  : nullptr;
  if (!raw) {
    WriteLog("Failed to open the file list");
    return 0;
  }
  FILE *out = CreateWorkFile(FILELIST_PROCESS);
  if (!out) {
    fclose(raw);
    WriteLog("Failed to create the process list");
    return 0;
  }

  // A line is a host path; the box path it becomes must fit a box buffer.
  char line[HOST_PATH_SIZE], lastFolder[BOX_PATH_SIZE];
  lastFolder[0] = '\0';
  int listed = 0, skipped = 0;
  while (BoxFgets(line, sizeof line, raw)) {
    size_t len = strlen(line);
    if (len && line[len - 1] == '\n') {
      line[--len] = '\0';
    } else if (!feof(raw)) {
      // Longer than a path can be: drop the rest of the line and the line.
      int c;
      while ((c = fgetc(raw)) != EOF && c != '\n') {
      }
      continue;
    }
    if (len == 0) continue;
    if (SuppressOSD) TAP_SystemProc();
    if (!FileListTakeLine(line, BOX_PATH_SIZE, folder)) continue;
    // A piece of a line split by a line feed may name a path through a link
    // out of the disk, so every folder below the disk must be a real one and
    // the recording a regular file.
    if (!BoxIsRegularFile(line)) {
      snprintf(FileListLog, sizeof FileListLog,
               "Skipped '%s': not a regular file reached without a link", line);
      WriteLog(FileListLog);
      continue;
    }
    if (HandleRecording(line, out, lastFolder))
      listed++;
    else
      skipped++;
  }
  // A raw list that could not be read to its end is no list of every recording.
  int readWhole = !BoxFerror(raw);
  fclose(raw);
  // A full disk shows at the latest when the buffer goes out on close. A cut
  // list must not pass for the whole one: nothing of it is processed, and the
  // recordings it lacks keep their marks for the next run.
  int written = !BoxFerror(out) && readWhole;
  if (fclose(out) != 0) written = 0;

  int found = listed + skipped;
  if (!written) {
    BoxUnlink(FILELIST_PROCESS);
    snprintf(FileListLog, sizeof FileListLog,
             "Failed to %s: %d file%s found, none processed in this run",
             readWhole ? "write the process list" : "read the file list", found,
             found == 1 ? "" : "s");
    WriteLog(FileListLog);
    return 0;
  }
  snprintf(FileListLog, sizeof FileListLog, "%d file%s found, %d file%s marked for Mvt processing.",
           found, found == 1 ? "" : "s", listed, listed == 1 ? "" : "s");
  WriteLog(FileListLog);
  return 1;
}
