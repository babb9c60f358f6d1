// The 64-bit values the nav thread shares with the state machine, kept as two
// 32-bit atomic words: what a store leaves for the reader, and a reader that
// polls while the writer counts through many changes of the high word.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "nav/MvtSubs.h"

namespace {

TEST(Shared64, LoadGivesWhatWasStored) {
  // In this order: the high word changes up and down, and stays.
  const uint64_t kValues[] = {0,           1,           0xFFFFFFFFull, 0x100000000ull,
                              0x1FFFFFFFFull, 0x100000188ull, 0x7FFFFFFFFFFFFFFFull, 0x5ull,
                              0x280000000ull, 0x280000000ull, 0};
  TYPE_Shared64 v;
  Shared64Store(&v, 0x123456789ull);
  for (uint64_t value : kValues) {
    SCOPED_TRACE(value);
    Shared64Store(&v, value);
    uint64_t got = ~0ull;
    ASSERT_EQ(Shared64Load(&v, &got), 1);
    EXPECT_EQ(got, value);
    EXPECT_EQ(v.High.load() & SHARED64_BUSY, 0u);
  }
  uint64_t untouched = 42;
  EXPECT_EQ(Shared64Load(nullptr, &untouched), 0);
  EXPECT_EQ(untouched, 42u);
  EXPECT_EQ(Shared64Load(&v, nullptr), 0);
  Shared64Store(nullptr, 1);  // ignored
}

// A value that one thread counts up while another reads it, as the nav job's
// position: every read value is one that was stored, and reads never go back.
TEST(Shared64, ReaderNeverSeesAHalfUpdatedValue) {
  constexpr uint64_t kStep = 0x40000001;                 // the high word changes every few stores
  constexpr uint64_t kMaxStores = (1ull << 62) / kStep;  // values stay below 2^63
  constexpr int kWantHighChanges = 2000;
  static TYPE_Shared64 v;
  Shared64Store(&v, 0);
  std::atomic<int> enough{0}, finished{0};
  std::thread writer([&] {
    for (uint64_t k = 1; k <= kMaxStores && !enough.load(std::memory_order_relaxed); k++)
      Shared64Store(&v, k * kStep);
    finished.store(1);
  });
  uint64_t last = 0;
  int highChanges = 0;
  bool ok = true;
  while (ok && highChanges < kWantHighChanges && !finished.load()) {
    uint64_t x = 0;
    if (!Shared64Load(&v, &x)) continue;
    if (x % kStep != 0 || x < last) {
      ADD_FAILURE() << "read " << x << " after " << last;
      ok = false;
    }
    if (x >> 32 != last >> 32) highChanges++;
    last = x;
  }
  enough.store(1);
  writer.join();
  EXPECT_GE(highChanges, kWantHighChanges);
  uint64_t after = 0;
  ASSERT_EQ(Shared64Load(&v, &after), 1);  // the writer has stopped
  EXPECT_EQ(after % kStep, 0u);
  EXPECT_GE(after, last);
}

}  // namespace
