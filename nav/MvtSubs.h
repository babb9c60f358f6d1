// The nav job: the record shared with the nav-building thread, the thread body
// and the helpers around the nav files.
#pragma once

#include <pthread.h>

#include <atomic>
#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// A 64-bit value that one thread writes while another reads it, as two 32-bit
// atomic words: the receiver's 32-bit CPU has no lock-free 64-bit atomics.
// The value only grows while it is read. When the high word changes, the
// writer first stores it with SHARED64_BUSY set, then the low word, then the
// high word itself; the reader takes the high word, the low word and the high
// word again, and keeps the pair only when both high words agree and are not
// busy, so a low word of another high word is never paired with this one.
struct TYPE_Shared64 {
  std::atomic<uint32_t> High;
  std::atomic<uint32_t> Low;
};
constexpr uint32_t SHARED64_BUSY = 0x80000000u;  // in High while both words change

// Stores Value (below 2^63); only the value's one writer calls this.
void Shared64Store(TYPE_Shared64 *Shared, uint64_t Value);
// 1 and *Value = the value last stored; 0 (*Value untouched) when a few tries
// all met the writer in the middle of changing the high word. Once the writer
// has stopped, the load always succeeds.
int Shared64Load(const TYPE_Shared64 *Shared, uint64_t *Value);

// Shared between the state machine and one nav thread. Every field has one
// writer. Words that the other thread reads while the job runs are atomics of
// at most 32 bits, so that reads and writes never race.
struct TYPE_ThreadCommMvt {
  char FileName[512];
  std::atomic<int32_t> StopRequest;
  int32_t IgnoreCryptedPacketsStartms;
  int32_t IgnoreCryptedPacketsms;
  int32_t KeepOrigNav;
  std::atomic<uint32_t> PauseUntilTick;
  std::atomic<int32_t> ThreadRunning;
  int32_t Reserved;
  TYPE_Shared64 FileSize;
  int32_t Is192;
  int32_t IsHD;
  TYPE_Shared64 FilePosition;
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
  int32_t NavCompleted;  // the generator's result, set before ThreadRunning is cleared
};

extern TYPE_ThreadCommMvt ThreadCommMvt;

// Video PID of the running job; cleared by ExtractGenericData, found by the
// generator.
extern word VPID;

// Clears every field of ThreadCommMvt (the state machine does so before and
// after each job).
void ClearThreadCommMvt(void);

// ---------------------------------------------------------------- the job
// Thread body: detects the unit size and SD/HD of ThreadCommMvt.FileName, runs
// the matching generator and clears ThreadRunning as its very last action.
// Returns null (the thread's result 0).
void *GenerateNAV(void *arg);
// Sets Is192 and IsHD of ThreadCommMvt for the recording, clears VPID and logs
// "  ...192=yes|no, HD=yes|no".
void ExtractGenericData(const char *RecPath);
// Video PID of the recording: the one its .inf names, else the PID of the
// first payload-unit-start packet (PID 0x20 or above) that holds a video PES
// start code; 0 when there is none. StreamId (may be null) receives the PES
// stream id found, 0 when the PID came from the .inf.
word FindVPID(const char *RecPath, byte *StreamId);
// The PCR time from FromPCR to ToPCR as "hh:mm:ss.mmm" in a static buffer that
// the next call overwrites.
char *GetTimeString(dword FromPCR, dword ToPCR);
// Replaces RecPath.nav by RecPath.nav.Mvt when the new file is non-empty and
// strictly larger; otherwise deletes the new file. With KeepOrigNav the first
// replaced nav is kept as RecPath.nav.orig.
void ActivateNewNav(const char *RecPath);
// Deletes RecPath.nav.Mvt.
void DeleteNewNav(const char *RecPath);

// ---------------------------------------------------------------- generators
// Build RecPath.nav from MPEG-2 (SD, 32-byte records) or H.264 (HD, 64-byte
// records) video inside the job frame: read, stop/pause, encryption rules,
// activation. Results are in ThreadCommMvt and the log; 1 when the recording
// was read to its end and the new nav handed over, 0 for every other ending.
int GenerateSDNAV(const char *RecPath, bool Is192);
int GenerateHDNAV(const char *RecPath, bool Is192);

// ---------------------------------------------------------------- the state machine's side
// Starts a nav job for RecPath: clears ThreadCommMvt, copies the path and the
// settings IgnoreCryptedPacketsStartms, IgnoreCryptedPacketsms and KeepOrigNav,
// sets ThreadRunning and creates the thread (*Thread receives its handle).
// 1 on success; 0 after logging "  ...failed to create the MVT thread: %s"
// (ThreadRunning is then 0 again).
int StartNavThread(const char *RecPath, pthread_t *Thread);
// Progress of the running job, once per state-machine step: the size line
// once the thread knows the size (*DisplayFileSize is cleared then), and every
// 20 ticks (*NextUpdate) the processed size echoed to the console when it
// changed (LastSizeString, 24 bytes) and the window's bar over the whole run.
void NavJobProgress(dword now, int *DisplayFileSize, dword *NextUpdate, char *LastSizeString,
                    uint64_t TotalFileSize, uint64_t FileSizeProcessed);
// After the thread has ended: sets mvt_HasBeenScanned, then either handles an
// encryption abort (crypt flag 1, move to AutoDescramble when QuorrelEnabled),
// logs a job that ended early as failed (crypt flag untouched), or confirms
// the crypt flag and logs the play time and packet statistics.
// Adds the bytes scanned to *FileSizeProcessed and clears ThreadCommMvt.
// Returns 1 when the recording was found encrypted (it must not be stripped).
int FinishNavJob(const char *RecPath, dword now, dword StartTick, uint64_t *FileSizeProcessed);
// Asks a running nav thread to stop and waits until it has ended.
void StopNavThread(void);
