// The TAP heap: blocks in low memory (the plug-in may hand them to firmware
// records), each guarded against overruns; freeing an unknown pointer is
// reported as misuse instead of corrupting the heap.
#include <string.h>

#include <atomic>

#include "sim/host.h"
#include "sim/sim_internal.h"

namespace {
std::atomic<long> liveBlocks{0};
}

long SimLiveHeapBlocks(void) { return liveBlocks.load(); }

extern "C" {

void *TAP_MemAlloc(dword size) {
  if (sim::FaultHit("memalloc")) return nullptr;
  void *p = sim::LowAlloc(size);
  if (p) liveBlocks++;
  return p;
}

int TAP_MemFree(void *addr) {
  if (!addr) return 0;
  if (!sim::LowOwned(addr)) {
    sim::Guest("TAP_MemFree(%p): not a block of the TAP heap", addr);
    return 0;
  }
  sim::LowFree(addr);
  liveBlocks--;
  return 1;
}

void TAP_MemSet(void *dst, byte value, dword count) {
  if (dst && count) memset(dst, value, count);
}

void TAP_MemCpy(void *dst, const void *src, dword count) {
  if (dst && src && count) memmove(dst, src, count);
}

int TAP_MemCmp(const void *a, const void *b, dword count) {
  if (!count) return 0;
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return memcmp(a, b, count);
}

}  // extern "C"
