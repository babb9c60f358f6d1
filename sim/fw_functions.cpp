// Firmware functions that the plug-in looks up by name: the timer-list update,
// the time conversions, the UTF-8 repair routine and the device-event entry.
// The names are the firmware's (some of them C++ mangled, hence the C++
// declarations in the global namespace).
#include <mutex>
#include <vector>

#include "sim/fw_host.h"
#include "sim/host.h"
#include "sim/sim_internal.h"

namespace {
std::mutex fwMutex;
std::vector<std::pair<word, dword>> devEvents;
unsigned optimizeCalls = 0;

void ResetFunctions() {
  std::lock_guard<std::mutex> lock(fwMutex);
  devEvents.clear();
  optimizeCalls = 0;
}
const bool registered = (sim::AddFirmwareReset(ResetFunctions), true);

int GetLE16s(const byte *p) { return (int16_t)(uint16_t)(p[0] | p[1] << 8); }
}  // namespace

std::vector<std::pair<word, dword>> SimFwDeviceEvents(void) {
  std::lock_guard<std::mutex> lock(fwMutex);
  return devEvents;
}

unsigned SimFwOptimizeListCalls(void) {
  std::lock_guard<std::mutex> lock(fwMutex);
  return optimizeCalls;
}

// Mangles to _Z22ApplTimer_OptimizeListv.
void ApplTimer_OptimizeList() {
  std::lock_guard<std::mutex> lock(fwMutex);
  optimizeCalls++;
}

// Mangles to _Z16Appl_TimeToLocalj: a UTC TF time shifted by the offset the
// time settings block shows.
dword Appl_TimeToLocal(unsigned int utc) {
  int offset = GetLE16s(SimFwTimeInfoBlock() + FW_TIMEINFO_UTCOFFSET);
  int64_t minutes = (int64_t)(utc >> 16) * 1440 + ((utc >> 8) & 0xFF) * 60 + (utc & 0xFF) + offset;
  if (minutes < 0) return 0;
  return (dword)(minutes / 1440) << 16 | (dword)(minutes % 1440 / 60) << 8 | (dword)(minutes % 60);
}

// Mangles to _Z26Appl_ConvertToValidUTF8StrPhi: replaces every byte that does
// not start or continue a valid UTF-8 sequence by '?', in place, within
// maxLength bytes.
void Appl_ConvertToValidUTF8Str(unsigned char *text, int maxLength) {
  if (!text) return;
  int i = 0;
  while (i < maxLength && text[i]) {
    unsigned char c = text[i];
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    bool ok = n >= 0 && i + n < maxLength;
    for (int k = 1; ok && k <= n; k++) ok = (text[i + k] & 0xC0) == 0x80;
    if (!ok) {
      text[i++] = '?';
      continue;
    }
    i += n + 1;
  }
}

extern "C" {

// TF time to Unix time; the box keeps its system clock in local time, so no
// zone is applied.
dword PvrTimeToLinux(dword tf) {
  return (dword)(((int64_t)(tf >> 16) - 40587) * 86400 + ((tf >> 8) & 0xFF) * 3600 + (tf & 0xFF) * 60);
}

// Posts a device event; the simulator records it (0xEF00 is the switch-off
// request) and accepts it with 1.
int PutDevEvt(word event, dword param) {
  std::lock_guard<std::mutex> lock(fwMutex);
  devEvents.push_back({event, param});
  return 1;
}

}  // extern "C"
