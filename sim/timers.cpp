// The firmware's timer list: records kept in the order they were added. A timer
// is refused when the list is full, when it has no start or no duration, or
// when it overlaps a timer already in the list on the same tuner.
#include <string.h>

#include <mutex>
#include <vector>

#include "sim/host.h"
#include "sim/sim_internal.h"

namespace {

std::mutex timerMutex;
std::vector<TYPE_TimerInfo> timers;

word GetLE16(const byte *p) { return (word)(p[0] | p[1] << 8); }

// TF time to minutes since the MJD epoch.
int64_t Minutes(dword tf) { return (int64_t)(tf >> 16) * 1440 + ((tf >> 8) & 0xFF) * 60 + (tf & 0xFF); }

}  // namespace

namespace sim {
void ResetTimers() {
  std::lock_guard<std::mutex> lock(timerMutex);
  timers.clear();
}
}  // namespace sim

std::vector<TYPE_TimerInfo> SimTimers(void) {
  std::lock_guard<std::mutex> lock(timerMutex);
  return timers;
}

void SimClearTimers(void) { sim::ResetTimers(); }

extern "C" {

int TAP_Timer_GetTotalNum(void) {
  std::lock_guard<std::mutex> lock(timerMutex);
  return (int)timers.size();
}

int TAP_Timer_GetInfo(int index, TYPE_TimerInfo *info) {
  std::lock_guard<std::mutex> lock(timerMutex);
  if (!info || index < 0 || index >= (int)timers.size()) return 0;
  *info = timers[(size_t)index];
  return 1;
}

int TAP_Timer_Add(const TYPE_TimerInfo *info) {
  if (!info) return SIM_TIMER_ERR_INVALID;
  if (sim::FaultHit("timer_add")) return SIM_TIMER_ERR_FULL;
  dword start = GetWordAt(info->bytes, TIMER_START);
  word duration = GetLE16(info->bytes + TIMER_DURATION);
  if (start == 0 || duration == 0) return SIM_TIMER_ERR_INVALID;
  std::lock_guard<std::mutex> lock(timerMutex);
  if (timers.size() >= SIM_MAX_TIMERS) return SIM_TIMER_ERR_FULL;
  int64_t a0 = Minutes(start), a1 = a0 + duration;
  for (const auto &t : timers) {
    if (t.bytes[TIMER_TUNER] != info->bytes[TIMER_TUNER]) continue;
    int64_t b0 = Minutes(GetWordAt(t.bytes, TIMER_START));
    int64_t b1 = b0 + GetLE16(t.bytes + TIMER_DURATION);
    if (a0 < b1 && b0 < a1) return SIM_TIMER_ERR_OVERLAP;
  }
  timers.push_back(*info);
  return 0;
}

int TAP_Timer_Delete(int index) {
  std::lock_guard<std::mutex> lock(timerMutex);
  if (index < 0 || index >= (int)timers.size()) return 0;
  timers.erase(timers.begin() + index);
  return 1;
}

}  // extern "C"
