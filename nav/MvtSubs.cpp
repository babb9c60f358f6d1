// The nav job around the generators: the record shared with the state
// machine, the thread body, the video PID search, the time text of the
// statistics lines and the replacement of the old nav by the new one.
#include "nav/MvtSubs.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "app/InfTools.h"
#include "app/Log.h"
#include "app/TSTools.h"
#include "nav/NavJob.h"
#include "platform/boxpath.h"

TYPE_ThreadCommMvt ThreadCommMvt;
word VPID = 0;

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
  t.FileSize = 0;
  t.Is192 = 0;
  t.IsHD = 0;
  t.FilePosition = 0;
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
}

void *GenerateNAV(void *arg) {
  (void)arg;
  ThreadCommMvt.Reserved = 0;
  ExtractGenericData(ThreadCommMvt.FileName);
  if (ThreadCommMvt.IsHD)
    GenerateHDNAV(ThreadCommMvt.FileName, ThreadCommMvt.Is192 != 0);
  else
    GenerateSDNAV(ThreadCommMvt.FileName, ThreadCommMvt.Is192 != 0);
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

// Lowest PID that can carry a PES stream; 0x00-0x1F hold the tables
// (ISO/IEC 13818-1 2.4.3.3, table 2-3).
constexpr word PID_FIRST_ELEMENTARY = 0x20;
// First and last offset inside a packet at which a video PES start code
// (00 00 01 Ex/Fx, 4 bytes) is looked for: right after the header, and the
// last offset at which four bytes still fit.
constexpr int FINDVPID_FIRST = 4;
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
  char host[512];
  if (!BoxPath(RecPath, host, sizeof host)) return 0;
  FILE *f = fopen(host, "rb");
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
  while (!found && (n = fread(block, 1, (size_t)FINDVPID_BLOCK_UNITS * unit, f)) >= (size_t)unit) {
    for (size_t u = 0; !found && u + unit <= n; u += unit) {
      const byte *p = block + u + hdr;
      if (!(p[TS_OFF_PID_HI] & TS_PUSI)) continue;
      word p_pid = (word)(((p[TS_OFF_PID_HI] & 0x1F) << 8) | p[TS_OFF_PID_LO]);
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

static int HostUnlink(const char *boxPath) {
  char host[512];
  return BoxPath(boxPath, host, sizeof host) && unlink(host) == 0;
}

static int HostRename(const char *from, const char *to) {
  char hf[512], ht[512];
  return BoxPath(from, hf, sizeof hf) && BoxPath(to, ht, sizeof ht) && rename(hf, ht) == 0;
}

void DeleteNewNav(const char *RecPath) {
  char name[512];
  if (RecPath && NavName(RecPath, ".nav.Mvt", name, sizeof name)) HostUnlink(name);
}

void ActivateNewNav(const char *RecPath) {
  char nav[512], mvt[512], orig[512];
  if (!RecPath || !NavName(RecPath, ".nav", nav, sizeof nav) ||
      !NavName(RecPath, ".nav.Mvt", mvt, sizeof mvt) ||
      !NavName(RecPath, ".nav.orig", orig, sizeof orig))
    return;
  uint64_t oldSize = GetFileSize(nav);
  uint64_t newSize = GetFileSize(mvt);
  if (newSize > 0 && newSize > oldSize) {
    if (ThreadCommMvt.KeepOrigNav && FileExists(nav) && !FileExists(orig)) HostRename(nav, orig);
    // rename() replaces an old nav in one step, so a failed rename never
    // leaves the recording without any nav.
    if (HostRename(mvt, nav)) {
      HDD_RepairTimeStamp(nav, nullptr);
      snprintf(DebugStringThread, sizeof DebugStringThread,
               "  ...%s nav successfully created (%d records).", ThreadCommMvt.IsHD ? "HD" : "SD",
               (int)ThreadCommMvt.NavRecords);
    } else {
      HostUnlink(mvt);
      NavLogPath("  ...failed to rename the nav file '%s'", mvt);
      return;
    }
  } else {
    HostUnlink(mvt);
    snprintf(DebugStringThread, sizeof DebugStringThread,
             "  ...new nav has less records than the old one (%d). Keeping the old nav.",
             (int)ThreadCommMvt.NavRecords);
  }
  WriteLog(DebugStringThread);
}
