// The nav job around the generators: the record shared with the state
// machine, the thread body, the video PID search, the time text of the
// statistics lines and the replacement of the old nav by the new one.
#include "nav/MvtSubs.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "app/InfTools.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/TSTools.h"
#include "app/Tools.h"
#include "lib/psi/psi.h"
#include "lib/trace/trace.h"
#include "lib/ts/ts.h"
#include "nav/NavJob.h"
#include "osd/OSD.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"

TYPE_ThreadCommMvt ThreadCommMvt;
word VPID = 0;

// Reads that meet the writer changing the high word before the load gives up.
constexpr int SHARED64_LOAD_TRIES = 4;

// Every low word is stored with release and loaded with acquire: a reader that
// sees a low word stored after a busy high word then sees that busy word (or a
// later one) on its second look at the high word.
void Shared64Store(TYPE_Shared64 *Shared, uint64_t Value) {
  if (!Shared) return;
  const uint32_t high = (uint32_t)(Value >> 32), low = (uint32_t)Value;
  if (Shared->High.load(std::memory_order_relaxed) == high) {
    Shared->Low.store(low, std::memory_order_release);
    return;
  }
  Shared->High.store(high | SHARED64_BUSY, std::memory_order_relaxed);
  Shared->Low.store(low, std::memory_order_release);
  Shared->High.store(high, std::memory_order_release);
}

int Shared64Load(const TYPE_Shared64 *Shared, uint64_t *Value) {
  if (!Shared || !Value) return 0;
  for (int i = 0; i < SHARED64_LOAD_TRIES; i++) {
    const uint32_t high = Shared->High.load(std::memory_order_acquire);
    if (high & SHARED64_BUSY) continue;
    const uint32_t low = Shared->Low.load(std::memory_order_acquire);
    if (Shared->High.load(std::memory_order_relaxed) != high) continue;
    *Value = (uint64_t)high << 32 | low;
    return 1;
  }
  return 0;
}

static char DebugStringThread[512];

void ClearThreadCommMvt(void) {
  TYPE_ThreadCommMvt &t = ThreadCommMvt;
  memset(t.FileName, 0, sizeof t.FileName);
  t.StopRequest = 0;
  t.IgnoreCryptedPacketsStartms = 0;
  t.IgnoreCryptedPacketsms = 0;
  t.KeepOrigNav = 0;
  t.PauseUntilTick = 0;
  t.ThreadRunning = 0;
  t.Reserved = 0;
  Shared64Store(&t.FileSize, 0);
  t.Is192 = 0;
  t.IsHD = 0;
  Shared64Store(&t.FilePosition, 0);
  t.VideoPackets = 0;
  t.OtherPackets = 0;
  t.FirstPTS = 0;
  t.LastPTS = 0;
  t.NavRecords = 0;
  t.FirstPCR = 0;
  t.LastPCR = 0;
  t.EncryptionAbort = 0;
  t.CryptBlockStartPCR = 0;
  t.CryptPacketsNoPCR = 0;
  t.IgnoredCryptBlocks = 0;
  t.NavCompleted = 0;
}

void *GenerateNAV(void *arg) {
  (void)arg;
  ThreadCommMvt.Reserved = 0;
  ExtractGenericData(ThreadCommMvt.FileName);
  const bool is192 = ThreadCommMvt.Is192 != 0;
  ThreadCommMvt.NavCompleted = ThreadCommMvt.IsHD ? GenerateHDNAV(ThreadCommMvt.FileName, is192)
                                                  : GenerateSDNAV(ThreadCommMvt.FileName, is192);
  ThreadCommMvt.ThreadRunning = 0;  // last action: the state machine may reuse the record now
  return nullptr;
}

void ExtractGenericData(const char *RecPath) {
  ThreadCommMvt.Is192 = is192ByteTS(RecPath, nullptr) ? 1 : 0;
  ThreadCommMvt.IsHD = isHDbyINF(RecPath) ? 1 : 0;
  VPID = 0;
  snprintf(DebugStringThread, sizeof DebugStringThread, "  ...192=%s, HD=%s",
           ThreadCommMvt.Is192 ? "yes" : "no", ThreadCommMvt.IsHD ? "yes" : "no");
  WriteLog(DebugStringThread);
}

// First and last offset inside a packet at which a video PES start code
// (00 00 01 Ex/Fx, 4 bytes) is looked for: right after the header, and the
// last offset at which four bytes still fit.
constexpr int FINDVPID_FIRST = TS_HEADER_SIZE;
constexpr int FINDVPID_LAST = TS_PACKET_SIZE - 4;
// Units read per block of the fallback search.
constexpr int FINDVPID_BLOCK_UNITS = 1000;

word FindVPID(const char *RecPath, byte *StreamId) {
  if (StreamId) *StreamId = 0;
  if (!RecPath || !RecPath[0]) return 0;
  word pid = GetVideoPidFromInf(RecPath);
  if (pid) return pid;

  // No usable .inf: the first payload-unit-start packet whose payload holds a
  // PES header of a stream id 0xE0-0xFF. The search steps by the recording's
  // own unit size, so 188-byte recordings are read packet by packet.
  FILE *f = BoxFopen(RecPath, "rb");
  if (!f) return 0;
  const bool is192 = is192ByteTS(RecPath, nullptr);
  const int unit = is192 ? TS_M2TS_SIZE : TS_PACKET_SIZE;
  const int hdr = is192 ? TS_M2TS_PREFIX : 0;
  byte *block = (byte *)TAP_MemAlloc(FINDVPID_BLOCK_UNITS * TS_M2TS_SIZE);
  if (!block) {
    fclose(f);
    return 0;
  }
  word found = 0;
  size_t n;
  while (!found && (n = BoxFread(block, 1, (size_t)FINDVPID_BLOCK_UNITS * unit, f)) >= (size_t)unit) {
    for (size_t u = 0; !found && u + unit <= n; u += unit) {
      const byte *p = block + u + hdr;
      if (!(p[TS_OFF_PID_HI] & TS_PUSI)) continue;
      word p_pid = TS_PID(p);
      if (p_pid < PID_FIRST_ELEMENTARY) continue;
      for (int k = FINDVPID_FIRST; k <= FINDVPID_LAST; k++) {
        if (p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1 && (p[k + 3] & 0xE0) == 0xE0) {
          if (StreamId) *StreamId = p[k + 3];
          found = p_pid;
          break;
        }
      }
    }
  }
  TAP_MemFree(block);
  fclose(f);
  return found;
}

char *GetTimeString(dword FromPCR, dword ToPCR) {
  static char text[24];
  int d = (int)DeltaPCR(FromPCR, ToPCR);
  snprintf(text, sizeof text, "%2.2d:%2.2d:%2.2d.%3.3d", d / 3600000, d / 60000 % 60,
           d / 1000 % 60, d % 1000);
  return text;
}

// name = RecPath + suffix (box path); 0 when it does not fit.
static int NavName(const char *RecPath, const char *suffix, char *out, size_t size) {
  int n = snprintf(out, size, "%s%s", RecPath, suffix);
  return n > 0 && (size_t)n < size;
}

void DeleteNewNav(const char *RecPath) {
  char name[BOX_SIDECAR_PATH_SIZE];
  if (RecPath && NavName(RecPath, ".nav.Mvt", name, sizeof name)) BoxUnlink(name);
}

void ActivateNewNav(const char *RecPath) {
  char nav[BOX_SIDECAR_PATH_SIZE], mvt[BOX_SIDECAR_PATH_SIZE], orig[BOX_SIDECAR_PATH_SIZE];
  if (!RecPath || !NavName(RecPath, ".nav", nav, sizeof nav) ||
      !NavName(RecPath, ".nav.Mvt", mvt, sizeof mvt) ||
      !NavName(RecPath, ".nav.orig", orig, sizeof orig))
    return;
  uint64_t oldSize = GetFileSize(nav);
  uint64_t newSize = GetFileSize(mvt);
  if (newSize > 0 && newSize > oldSize) {
    if (ThreadCommMvt.KeepOrigNav && FileExists(nav) && !FileExists(orig)) BoxRename(nav, orig);
    // rename() replaces an old nav in one step, so a failed rename never
    // leaves the recording without any nav.
    if (BoxRename(mvt, nav)) {
      HDD_RepairTimeStamp(nav, nullptr);
      snprintf(DebugStringThread, sizeof DebugStringThread,
               "  ...%s nav successfully created (%d records).", ThreadCommMvt.IsHD ? "HD" : "SD",
               (int)ThreadCommMvt.NavRecords);
    } else {
      BoxUnlink(mvt);
      NavLogPath("  ...failed to rename the nav file '%s'", mvt);
      return;
    }
  } else {
    BoxUnlink(mvt);
    snprintf(DebugStringThread, sizeof DebugStringThread,
             "  ...new nav has less records than the old one (%d). Keeping the old nav.",
             (int)ThreadCommMvt.NavRecords);
  }
  WriteLog(DebugStringThread);
}

// ---------------------------------------------------------------- the state machine's side
// Everything below runs on the firmware's thread.
static char JobLogString[512];

constexpr dword PROGRESS_TICKS = 20;  // window and console at most every 0.2 s
constexpr dword TICKS_PER_SECOND = 100;

int StartNavThread(const char *RecPath, pthread_t *Thread) {
  ClearThreadCommMvt();
  snprintf(ThreadCommMvt.FileName, sizeof ThreadCommMvt.FileName, "%s", RecPath ? RecPath : "");
  ThreadCommMvt.IgnoreCryptedPacketsStartms = IgnoreCryptedPacketsStartms;
  ThreadCommMvt.IgnoreCryptedPacketsms = IgnoreCryptedPacketsms;
  ThreadCommMvt.KeepOrigNav = KeepOrigNav;
  ThreadCommMvt.ThreadRunning = 1;
  pthread_t id;
  int rc = pthread_create(&id, nullptr, GenerateNAV, nullptr);
  if (rc != 0) {
    ThreadCommMvt.ThreadRunning = 0;
    snprintf(JobLogString, sizeof JobLogString, "  ...failed to create the MVT thread: %s",
             strerror(rc));
    WriteLog(JobLogString);
    return 0;
  }
  // Never joined: the thread's last action is clearing ThreadRunning.
  pthread_detach(id);
  if (Thread) *Thread = id;
  return 1;
}

void NavJobProgress(dword now, int *DisplayFileSize, dword *NextUpdate, char *LastSizeString,
                    uint64_t TotalFileSize, uint64_t FileSizeProcessed) {
  char size[24];
  // A value the thread is just changing is shown at the next step instead.
  uint64_t fileSize = 0;
  if (DisplayFileSize && *DisplayFileSize &&
      Shared64Load(&ThreadCommMvt.FileSize, &fileSize) && fileSize != 0) {
    *DisplayFileSize = 0;
    FileSizeToString(fileSize, size);
    snprintf(JobLogString, sizeof JobLogString, "  ...Size=%s", size);
    WriteLog(JobLogString);
  }
  if (!NextUpdate || *NextUpdate >= now) return;
  uint64_t position = 0;
  if (!Shared64Load(&ThreadCommMvt.FilePosition, &position)) return;
  FileSizeToString(position, size);
  if (LastSizeString && strcmp(size, LastSizeString) != 0) {
    snprintf(LastSizeString, 24, "%s", size);
    snprintf(JobLogString, sizeof JobLogString, "  ...processing=%s\r", size);
    PrintNet(JobLogString);
  }
  if (TotalFileSize >= (1ull << 20)) {
    dword done = (dword)(FileSizeProcessed >> 20) + (dword)(position >> 20);
    dword percent = done * 100 / (dword)(TotalFileSize >> 20);
    UpdateOsdFileInfo((int)percent, 0);
  }
  *NextUpdate = now + PROGRESS_TICKS;
}

int FinishNavJob(const char *RecPath, dword now, dword StartTick, uint64_t *FileSizeProcessed) {
  TYPE_ThreadCommMvt &t = ThreadCommMvt;
  dword seconds = (now - StartTick) / TICKS_PER_SECOND;
  int playMs = (int)DeltaPCR(t.FirstPTS, t.LastPTS) / 45;
  uint64_t unit = t.Is192 ? TS_M2TS_SIZE : TS_PACKET_SIZE;
  uint64_t processed = (uint64_t)t.VideoPackets * unit;
  uint64_t unprocessed = (uint64_t)t.OtherPackets * unit;
  int crypted = t.EncryptionAbort != 0;

  int marked = SetMvtScannedFlag(RecPath);
  if (crypted) {
    SetCryptFlag(RecPath, 1);
    if (QuorrelEnabled) {
      WriteLog("  ...file contains encrypted packets. Moving to AutoDescramble.");
      // Left in place, the recording is scanned and moved again next run; so
      // is one whose header could not take the flag (told).
      if (!marked || !MoveToAutoDescramble(RecPath)) ClearMvtScannedFlag(RecPath);
    } else {
      WriteLog("  ...file contains encrypted packets. Stopping scan.");
    }
  } else if (!t.NavCompleted) {
    // The job has logged why; a recording it could not read says nothing
    // about its encryption, and it has no play time to tell.
    WriteLog("  ...failed to create the nav.");
  } else {
    char size[24];
    SetCryptFlag(RecPath, 0);
    snprintf(JobLogString, sizeof JobLogString, "  ...Play time: %ss",
             GetTimeString(0, (dword)playMs));
    WriteLog(JobLogString);
    dword speed = seconds ? (dword)(processed >> 20) * 60 / seconds : 0;
    double ratio = seconds ? (double)(dword)playMs / (double)(dword)(seconds * 1000) : 0.0;
    FileSizeToString(processed, size);
    snprintf(JobLogString, sizeof JobLogString,
             "  ...Processed packets: %d, %s, %d MB/min, Ratio=%1.1fx", (int)t.VideoPackets, size,
             (int)speed, ratio);
    WriteLog(JobLogString);
    FileSizeToString(unprocessed, size);
    snprintf(JobLogString, sizeof JobLogString, "  ...Unprocessed packets: %d, %s",
             (int)t.OtherPackets, size);
    WriteLog(JobLogString);
  }
  uint64_t position = 0;
  Shared64Load(&t.FilePosition, &position);  // the thread has ended: always read
  if (FileSizeProcessed) *FileSizeProcessed += position;
  ClearThreadCommMvt();
  return crypted;
}

void StopNavThread(void) {
  if (!ThreadCommMvt.ThreadRunning.load()) return;
  ThreadCommMvt.StopRequest.store(1);
  // The thread looks at the request before every packet, so this takes at
  // most a packet's work (or its 1 ms pause). A plain sleep, not TAP_Delay:
  // the wait must not move the firmware's clock on.
  struct timespec ms = {0, 1000000};
  while (ThreadCommMvt.ThreadRunning.load()) nanosleep(&ms, nullptr);
}
