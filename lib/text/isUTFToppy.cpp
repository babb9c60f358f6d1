// Whether the firmware keeps file names and texts in UTF-8.
#include "lib/text/text.h"

#include <atomic>

#include "lib/firmware/firmware.h"

// -1 until asked; every thread that asks first stores the same answer.
static std::atomic<int> UTFToppy{-1};

// 1 when the firmware offers its conversion to valid UTF-8 (a firmware that
// keeps names in UTF-8), else 0. Asked once, then answered from the cache.
int isUTFToppy(void) {
  int v = UTFToppy.load(std::memory_order_relaxed);
  if (v < 0) {
    v = FIS_fwAppl_ConvertToValidUTF8Str() != nullptr ? 1 : 0;
    UTFToppy.store(v, std::memory_order_relaxed);
  }
  return v;
}
