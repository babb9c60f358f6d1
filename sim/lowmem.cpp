// Low-memory allocation: the firmware's records hold addresses as 32-bit words,
// so everything the plug-in can reach through such a word (and the TAP heap)
// lives in the low 4 GiB of the simulator's address space.
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <mutex>

#include "sim/host.h"
#include "sim/sim_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#define SIM_LOWMEM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIM_LOWMEM_ASAN 1
#endif
#endif
#ifdef SIM_LOWMEM_ASAN
#include <sanitizer/asan_interface.h>
#endif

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

// Freed mappings kept for reuse (SimSetHeapReuse), by length, oldest first,
// poisoned for AddressSanitizer while they wait; at most kKeptBytes of them.
constexpr size_t kKeptBytes = 32u << 20;
bool reuse = false;
std::map<size_t, std::deque<void *>> kept;
size_t keptBytes = 0;

// A kept mapping of length bytes, or null; lowMutex held.
void *TakeKept(size_t length) {
  auto it = kept.find(length);
  if (it == kept.end() || it->second.empty()) return nullptr;
  void *base = it->second.front();
  it->second.pop_front();
  keptBytes -= length;
  return base;
}

void Unmap(void *base, size_t length) {
#ifdef SIM_LOWMEM_ASAN
  ASAN_UNPOISON_MEMORY_REGION(base, length);
#endif
  munmap(base, length);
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
  byte *base = nullptr;
  {
    std::lock_guard<std::mutex> lock(lowMutex);
    if (reuse) base = (byte *)TakeKept(length);
  }
  byte *guard = nullptr;
  if (base) {
    // A kept mapping still has its guard page; its data pages were poisoned.
    guard = base + dataPages * ps;
#ifdef SIM_LOWMEM_ASAN
    ASAN_UNPOISON_MEMORY_REGION(guard - rounded, rounded);
#endif
    memset(guard - rounded, 0, rounded);
  } else {
    base = (byte *)MapLow(length);
    if (!base) return nullptr;
    guard = base + dataPages * ps;
    mprotect(guard, ps, PROT_NONE);
  }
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
    if (reuse && keptBytes + m.length <= kKeptBytes) {
      // Poisoned up to the guard page, so that a use after free is reported.
#ifdef SIM_LOWMEM_ASAN
      ASAN_POISON_MEMORY_REGION(m.base, m.length - PageSize());
#endif
      kept[m.length].push_back(m.base);
      keptBytes += m.length;
      return;
    }
  }
  Unmap(m.base, m.length);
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

int SimSetHeapReuse(bool on) {
#ifdef SIM_LOWMEM_ASAN
  std::lock_guard<std::mutex> lock(sim::lowMutex);
  sim::reuse = on;
  if (!on) {
    for (auto &kv : sim::kept) {
      for (void *base : kv.second) sim::Unmap(base, kv.first);
    }
    sim::kept.clear();
    sim::keptBytes = 0;
  }
  return 1;
#else
  (void)on;
  return 0;
#endif
}
