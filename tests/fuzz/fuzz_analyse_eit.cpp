// Fuzzes the EIT reader of the .inf reconstruction with arbitrary sections.
// The section sits in a heap block of exactly its size and the header image
// between guard bytes; only the event fields may change, and a filled event
// keeps name and description inside the event text, the name's length in
// step with the text.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "lib/recheader/recheader.h"
#include "nav/InfRebuild.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr size_t kGuard = 64;

bool IsEventField(size_t at) { return at >= INF_EVENTDURATIONMIN && at < INF_EXTBLOCK; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static uint8_t mem[INF_SIZE + 2 * kGuard];
  memset(mem, 0xA5, sizeof mem);
  uint8_t *image = mem + kGuard;
  memset(image, 0, INF_SIZE);

  // Mostly the section's own service, so that the events are reached.
  uint16_t sid = size >= 5 ? (uint16_t)((data[3] << 8) | data[4]) : 0;
  if (size >= 6 && data[5] == 0xFF) sid ^= 1;

  uint8_t *section = (uint8_t *)malloc(size ? size : 1);
  if (size) memcpy(section, data, size);
  int filled = AnalyseEIT(section, (int32_t)size, sid, image);
  free(section);

  for (size_t i = 0; i < kGuard; i++)
    if (mem[i] != 0xA5 || mem[kGuard + INF_SIZE + i] != 0xA5) abort();
  for (size_t i = 0; i < INF_SIZE; i++)
    if (!IsEventField(i) && image[i] != 0) abort();
  if (!filled) {
    for (size_t i = INF_EVENTDURATIONMIN; i < INF_EXTBLOCK; i++)
      if (image[i] != 0) abort();
    return 0;
  }
  // The name is the first EventNameLength bytes of the text, which holds no
  // zero byte before its end.
  size_t n = image[INF_EVENTNAMELENGTH];
  if (memchr(image + INF_EVENTTEXT, 0, n) != nullptr) abort();
  return 0;
}
