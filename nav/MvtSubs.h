// The nav job: the record shared with the nav-building thread, the thread body
// and the helpers around the nav files.
#pragma once

#include <atomic>
#include <stdint.h>

#include "platform/tap.h"

// Shared between the state machine and one nav thread. Every field has one
// writer. Words that the other thread reads while the job runs are atomics of
// the documented width, so that reads and writes never race.
struct TYPE_ThreadCommMvt {
  char FileName[512];
  std::atomic<int32_t> StopRequest;
  int32_t IgnoreCryptedPacketsStartms;
  int32_t IgnoreCryptedPacketsms;
  int32_t KeepOrigNav;
  std::atomic<uint32_t> PauseUntilTick;
  std::atomic<int32_t> ThreadRunning;
  int32_t Reserved;
  std::atomic<uint64_t> FileSize;
  int32_t Is192;
  int32_t IsHD;
  std::atomic<uint64_t> FilePosition;
  uint32_t VideoPackets;
  uint32_t OtherPackets;
  uint32_t FirstPTS;
  uint32_t LastPTS;
  uint32_t NavRecords;
  uint32_t FirstPCR;
  uint32_t LastPCR;
  int32_t EncryptionAbort;
  uint32_t CryptBlockStartPCR;
  uint32_t CryptPacketsNoPCR;
  uint32_t IgnoredCryptBlocks;
};

extern TYPE_ThreadCommMvt ThreadCommMvt;

// Clears every field of ThreadCommMvt (the state machine does so before and
// after each job).
void ClearThreadCommMvt(void);
