// Helpers of the nav tests (see navtest.h).
#include "tests/nav/navtest.h"

#include <sched.h>
#include <string.h>

#include "nav/MvtSubs.h"

// Decodes nav files into plain records, builds recording headers, and runs a nav job on the
// calling thread, so tests can compare a job's results field by field. Multi-byte fields are read
// byte by byte, which makes decoding independent of the host's byte order and struct padding. A
// job is set up and leaves its results in the global ThreadCommMvt, so only one can be run at a
// time.
static uint32_t LE(const std::string &s, size_t at, int n) {
  uint32_t v = 0;
  // Starts at the highest byte: the bytes 34 12 (hex) give 0x12 first, then 0x1234.
  for (int i = n - 1; i >= 0; i--) v = v << 8 | (uint8_t)s[at + i];
  return v;
}

std::vector<SDRec> ParseSD(const std::string &nav) {
  std::vector<SDRec> out;
  // A trailing partial record is dropped: 40 bytes yield one record.
  for (size_t at = 0; at + 32 <= nav.size(); at += 32) {
    SDRec r;
    r.seqHdrOffset = LE(nav, at, 3);
    r.frameType = (uint8_t)nav[at + 3];
    r.tag = (uint8_t)nav[at + 4];
    r.frameCounter = (uint8_t)nav[at + 5];
    r.iFrameSeqOffset = LE(nav, at + 6, 2);
    // The high word comes first here, although each word is itself little-endian.
    r.picPos = (uint64_t)LE(nav, at + 8, 4) << 32 | LE(nav, at + 12, 4);
    r.pts = LE(nav, at + 16, 4);
    r.picSize = LE(nav, at + 20, 4);
    r.timeMs = LE(nav, at + 24, 4);
    r.zero = LE(nav, at + 28, 4);
    out.push_back(r);
  }
  return out;
}

std::vector<HDRec> ParseHD(const std::string &nav) {
  std::vector<HDRec> out;
  for (size_t at = 0; at + 64 <= nav.size(); at += 64) {
    HDRec r;
    r.ppsDistance = LE(nav, at, 3);
    r.frameType = (uint8_t)nav[at + 3];
    r.tag = (uint8_t)nav[at + 4];
    r.frameCounter = (uint8_t)nav[at + 5];
    r.ppsSize = LE(nav, at + 6, 2);
    r.auPos = (uint64_t)LE(nav, at + 8, 4) << 32 | LE(nav, at + 12, 4);
    r.pts = LE(nav, at + 16, 4);
    r.auSize = LE(nav, at + 20, 4);
    // Unlike auPos, this value has its low word first, at 24, and its high word at 28.
    r.timeMs = (uint64_t)LE(nav, at + 28, 4) << 32 | LE(nav, at + 24, 4);
    r.spsDistance = LE(nav, at + 32, 4);
    r.spsSize = LE(nav, at + 36, 4);
    r.zeroTail = true;
    for (int i = 40; i < 64; i++) r.zeroTail = r.zeroTail && nav[at + i] == 0;
    out.push_back(r);
  }
  return out;
}

std::string MakeInf(uint16_t videoPid, uint8_t videoStreamType, uint8_t cryptByte) {
  std::string inf(2128, '\0');
  memcpy(&inf[0], "TFrc", 4);
  inf[4] = 0x00;
  inf[5] = (char)0x80;
  inf[16] = (char)cryptByte;
  // Low byte first: PID 0x0345 is stored as 45 03.
  inf[38] = (char)(videoPid & 0xFF);
  inf[39] = (char)(videoPid >> 8);
  inf[66] = (char)videoStreamType;
  return inf;
}

// The cast keeps values from 0x80 up positive, so -1 can only mean a header too short to hold the
// byte.
int InfCryptByte(const std::string &inf) { return inf.size() > 16 ? (uint8_t)inf[16] : -1; }

void RunJob(const std::string &recBoxPath, const JobSettings &s) {
  // Must come before the settings are filled in, since it would wipe them.
  ClearThreadCommMvt();
  snprintf(ThreadCommMvt.FileName, sizeof ThreadCommMvt.FileName, "%s", recBoxPath.c_str());
  ThreadCommMvt.IgnoreCryptedPacketsStartms = s.startMs;
  ThreadCommMvt.IgnoreCryptedPacketsms = s.blockMs;
  ThreadCommMvt.KeepOrigNav = s.keepOrig;
  ThreadCommMvt.ThreadRunning = 1;
  GenerateNAV(nullptr);
}

void PrepareBox(const BoxRoot &box) {
  box.MakeDir("/mnt/hd/DataFiles");
  box.MakeDir("/mnt/hd/ProgramFiles/Settings/Morvantide");
}

std::string ReadLog(const BoxRoot &box) {
  return box.ReadFile("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log");
}

uint64_t Shared64(const TYPE_Shared64 &v) {
  uint64_t value = 0;
  while (!Shared64Load(&v, &value)) sched_yield();
  return value;
}
