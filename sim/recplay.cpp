// Recording slots and playback as the firmware reports them: per slot a running
// recording with its firmware file record, and the file being played (the
// firmware names a recording's .inf there).
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "sim/host.h"
#include "sim/sim_internal.h"

namespace {

struct Slot {
  std::string boxPath;  // empty: free
  dword start = 0, end = 0;
  void *record = nullptr;  // firmware file record of the recording stream
};

std::recursive_mutex recMutex;
Slot slots[SIM_REC_SLOTS];
std::string playPath;
byte playMode = 0;
void *playRecord = nullptr;
std::vector<void (*)()> &SyncHooks() {
  static std::vector<void (*)()> hooks;  // filled during static initialisation
  return hooks;
}

constexpr size_t FILERECORD_SIZE = 256;
constexpr size_t PATHRECORD_SIZE = 16;
constexpr size_t PATHTEXT_CAPACITY = 512;

void FreeRecord(void *rec) {
  if (!rec) return;
  void *pr = PtrFromWord(GetWordAt(rec, TYPEFILE_PATHRECORD_OFFSET));
  if (pr) sim::LowFree(PtrFromWord(GetWordAt(pr, PATHRECORD_PATH_OFFSET)));
  sim::LowFree(pr);
  sim::LowFree(rec);
}

void RunSync() {
  for (auto h : SyncHooks()) h();
}

}  // namespace

namespace sim {

// A firmware file record (not an open handle) naming boxPath.
void *MakeFileRecord(const std::string &boxPath) {
  void *rec = LowAlloc(FILERECORD_SIZE);
  void *pr = LowAlloc(PATHRECORD_SIZE);
  char *text = LowStrdup(boxPath.c_str(), PATHTEXT_CAPACITY);
  if (!rec || !pr || !text) {
    LowFree(rec);
    LowFree(pr);
    LowFree(text);
    return nullptr;
  }
  PutWordAt(pr, PATHRECORD_PATH_OFFSET, WordFromPtr(text));
  PutWordAt(rec, TYPEFILE_PATHRECORD_OFFSET, WordFromPtr(pr));
  return rec;
}

void AddFirmwareSync(void (*hook)()) {
  std::lock_guard<std::recursive_mutex> lock(recMutex);
  SyncHooks().push_back(hook);
}

void SyncFirmware() {
  std::lock_guard<std::recursive_mutex> lock(recMutex);
  RunSync();
}

void *RecSlotRecord(int slot) {
  std::lock_guard<std::recursive_mutex> lock(recMutex);
  if (slot < 0 || slot >= SIM_REC_SLOTS) return nullptr;
  return slots[slot].record;
}

void ResetRecPlay() {
  std::lock_guard<std::recursive_mutex> lock(recMutex);
  for (auto &s : slots) {
    FreeRecord(s.record);
    s = Slot();
  }
  FreeRecord(playRecord);
  playRecord = nullptr;
  playPath.clear();
  playMode = 0;
  RunSync();
}

}  // namespace sim

void SimSetRecording(int slot, const char *boxPath, dword startTF, dword endTF) {
  std::lock_guard<std::recursive_mutex> lock(recMutex);
  if (slot < 0 || slot >= SIM_REC_SLOTS) return;
  Slot &s = slots[slot];
  FreeRecord(s.record);
  s = Slot();
  if (boxPath && *boxPath) {
    s.boxPath = boxPath;
    s.start = startTF;
    s.end = endTF;
    s.record = sim::MakeFileRecord(s.boxPath);
  }
  RunSync();
}

// The firmware's play information names the recording's .inf, so ".inf" is
// appended unless the path already ends in it.
void SimSetPlaying(const char *boxPath, byte mode) {
  std::lock_guard<std::recursive_mutex> lock(recMutex);
  FreeRecord(playRecord);
  playRecord = nullptr;
  playPath.clear();
  playMode = 0;
  if (!boxPath || !*boxPath) return;
  playPath = boxPath;
  size_t n = playPath.size();
  if (n < 4 || playPath.compare(n - 4, 4, ".inf") != 0) playPath += ".inf";
  playMode = mode;
  playRecord = sim::MakeFileRecord(playPath);
}

std::string SimPlayingPath(void) {
  std::lock_guard<std::recursive_mutex> lock(recMutex);
  return playPath;
}

extern "C" {

int TAP_Hdd_GetRecInfo(byte slot, TYPE_RecInfo *info) {
  if (!info) return 0;
  std::lock_guard<std::recursive_mutex> lock(recMutex);
  if (slot >= SIM_REC_SLOTS) return 0;
  memset(info, 0, sizeof *info);
  const Slot &s = slots[slot];
  if (!s.boxPath.empty()) {
    info->bytes[RECINFO_TYPE] = 1;
    PutWordAt(info->bytes, RECINFO_START, s.start);
    PutWordAt(info->bytes, RECINFO_END, s.end);
  }
  return 1;
}

int TAP_Hdd_GetPlayInfo(TYPE_PlayInfo *info) {
  if (!info) return 0;
  std::lock_guard<std::recursive_mutex> lock(recMutex);
  memset(info, 0, sizeof *info);
  if (playRecord) {
    info->bytes[PLAYINFO_MODE] = playMode;
    PutWordAt(info->bytes, PLAYINFO_ACTIVE, 1);
    PutWordAt(info->bytes, PLAYINFO_FILE, WordFromPtr(playRecord));
  }
  return 1;
}

}  // extern "C"
