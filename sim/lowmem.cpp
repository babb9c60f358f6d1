// Low-memory allocation: the firmware's records hold addresses as 32-bit words,
// so everything the plug-in can reach through such a word (and the TAP heap)
// lives in the low 4 GiB of the simulator's address space.
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "sim/sim_internal.h"

namespace sim {
namespace {

struct Mapping {
  void *base;
  size_t length;
};
std::mutex lowMutex;
std::map<void *, Mapping> &Mappings() {
  static std::map<void *, Mapping> m;
  return m;
}

size_t PageSize() {
  static const size_t ps = (size_t)sysconf(_SC_PAGESIZE);
  return ps;
}

// A function of its own: on a 32-bit host the test is always false, and the
// compiler would say so of an inline comparison.
bool EndsAbove4GiB(uint64_t end) { return end > 0x100000000ull; }

void *MapLow(size_t length) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
  flags |= MAP_32BIT;
#endif
  void *p = mmap(nullptr, length, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (EndsAbove4GiB((uint64_t)(uintptr_t)p + length)) {  // a 32-bit word could not hold it
    munmap(p, length);
    return nullptr;
  }
  return p;
}

}  // namespace

// Each block sits at the end of its own pages, followed by an inaccessible guard
// page, so that an overrun by the plug-in faults at once instead of corrupting
// a neighbour.
void *LowAlloc(size_t size) {
  const size_t ps = PageSize();
  size_t rounded = (size + 15) & ~(size_t)15;
  if (rounded == 0) rounded = 16;
  size_t dataPages = (rounded + ps - 1) / ps;
  size_t length = (dataPages + 1) * ps;
  byte *base = (byte *)MapLow(length);
  if (!base) return nullptr;
  byte *guard = base + dataPages * ps;
  mprotect(guard, ps, PROT_NONE);
  byte *p = guard - rounded;
  std::lock_guard<std::mutex> lock(lowMutex);
  Mappings()[p] = Mapping{base, length};
  return p;
}

void LowFree(void *p) {
  if (!p) return;
  Mapping m;
  {
    std::lock_guard<std::mutex> lock(lowMutex);
    auto it = Mappings().find(p);
    if (it == Mappings().end()) return;
    m = it->second;
    Mappings().erase(it);
  }
  munmap(m.base, m.length);
}

bool LowOwned(const void *p) {
  std::lock_guard<std::mutex> lock(lowMutex);
  return Mappings().count(const_cast<void *>(p)) != 0;
}

char *LowStrdup(const char *text, size_t capacity) {
  size_t n = text ? strlen(text) : 0;
  if (capacity < n + 1) capacity = n + 1;
  char *p = (char *)LowAlloc(capacity);
  if (!p) return nullptr;
  if (n) memcpy(p, text, n);
  p[n] = '\0';
  return p;
}

}  // namespace sim
