// Cached look-ups of firmware symbols shared by every accessor of the family.
#include "lib/firmware/firmware_impl.h"

void *FirmwareResolveCached(std::atomic<void *> *cache, const char *name) {
  void *p = cache->load(std::memory_order_relaxed);
  if (p) return p;
  p = TryResolve(name);
  // Every thread that resolves stores the same address, so a plain store is enough.
  if (p) cache->store(p, std::memory_order_relaxed);
  return p;
}

void *FirmwarePointerVariable(std::atomic<void *> *cache, const char *name) {
  void *var = FirmwareResolveCached(cache, name);
  if (!var) return nullptr;
  // The firmware keeps addresses as 32-bit words (records in the low 4 GiB).
  return PtrFromWord(GetWordAt(var, 0));
}
