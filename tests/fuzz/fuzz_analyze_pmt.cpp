// Fuzzes the PMT reader of the .inf reconstruction with arbitrary units. The
// unit sits in a heap block of exactly its size and the header image between
// guard bytes, so a read past the unit or a write past the image is caught;
// only the PMT's own fields of the image may change.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "lib/recheader/recheader.h"
#include "nav/InfRebuild.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr size_t kGuard = 64;

bool MayChange(size_t at) {
  return at == INF_SERVICETYPE || at == INF_VIDEOSTREAMTYPE || at == INF_AUDIOSTREAMTYPE ||
         (at >= INF_SERVICEID && at < INF_SERVICEID + 2) ||
         (at >= INF_PCRPID && at < INF_AUDIOPID + 2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // First byte: a PMT PID below 0x20 (no pointer field) when its top bit is set.
  uint16_t pmtPid = (data[0] & 0x80) ? 0x0010 : 0x0100;
  data++;
  size--;

  static uint8_t mem[INF_SIZE + 2 * kGuard];
  memset(mem, 0xA5, sizeof mem);
  uint8_t *image = mem + kGuard;
  memset(image, 0, INF_SIZE);
  image[INF_SERVICETYPE] = 1;
  image[INF_PMTPID] = (uint8_t)pmtPid;
  image[INF_PMTPID + 1] = (uint8_t)(pmtPid >> 8);

  uint8_t *unit = (uint8_t *)malloc(size ? size : 1);
  if (size) memcpy(unit, data, size);
  AnalyzePMT(unit, (int32_t)size, image);
  free(unit);

  for (size_t i = 0; i < kGuard; i++)
    if (mem[i] != 0xA5 || mem[kGuard + INF_SIZE + i] != 0xA5) abort();
  for (size_t i = 0; i < INF_SIZE; i++) {
    if (MayChange(i)) continue;
    uint8_t want = i == INF_PMTPID ? (uint8_t)pmtPid : i == INF_PMTPID + 1 ? (uint8_t)(pmtPid >> 8) : 0;
    if (image[i] != want) abort();
  }
  // A video stream makes the service TV; the stream type is kept with its PID.
  if (image[INF_VIDEOSTREAMTYPE] != 0 && image[INF_SERVICETYPE] != 0) abort();
  return 0;
}
