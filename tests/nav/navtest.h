// Helpers of the nav tests: decoded nav records, a minimal recording header,
// and running one nav job synchronously on a box root.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "nav/MvtSubs.h"
#include "tests/support/boxhost.h"
#include "tests/support/tswriter.h"

struct SDRec {
  uint32_t seqHdrOffset, frameType, tag, frameCounter, iFrameSeqOffset;
  uint64_t picPos;
  uint32_t pts, picSize, timeMs, zero;
};
struct HDRec {
  uint32_t ppsDistance, frameType, tag, frameCounter, ppsSize;
  uint64_t auPos;
  uint32_t pts, auSize;
  uint64_t timeMs;
  uint32_t spsDistance, spsSize;
  bool zeroTail;  // bytes 40-63 all zero
};

std::vector<SDRec> ParseSD(const std::string &nav);
std::vector<HDRec> ParseHD(const std::string &nav);

// A 2128-byte recording header with the given video PID, video stream type and
// crypt byte (everything else zero but the magic).
std::string MakeInf(uint16_t videoPid, uint8_t videoStreamType, uint8_t cryptByte = 0);
// Byte 16 of a header.
int InfCryptByte(const std::string &inf);

// Settings a job is started with.
struct JobSettings {
  int startMs = 0;     // IgnoreCryptedPacketsStartms
  int blockMs = 1000;  // IgnoreCryptedPacketsms
  int keepOrig = 0;    // KeepOrigNav
};
// Clears ThreadCommMvt, fills it as the state machine does and runs the thread
// body on the calling thread.
void RunJob(const std::string &recBoxPath, const JobSettings &s = JobSettings());

// Creates the folders a job needs on a fresh box root: the recordings folder
// and the log folder (the log creates its folder only on its first call of a
// process, so every later box root needs it made).
void PrepareBox(const BoxRoot &box);

// A BoxHostTest whose box is prepared.
class NavBoxTest : public BoxHostTest {
 protected:
  void SetUp() override { PrepareBox(box); }
};

// The application log written so far ("" when none).
std::string ReadLog(const BoxRoot &box);

// 45 kHz PTS of a 90 kHz time stamp (how the generators keep PTS values).
inline uint32_t Pts45(uint64_t pts90) { return (uint32_t)(pts90 >> 1); }

// A 64-bit word of ThreadCommMvt, read as the state machine reads it; tries
// again while a running thread is changing its high word.
uint64_t Shared64(const TYPE_Shared64 &v);
