// The start code search of the generators against the plain definition: the
// first 00 00 01 at or after the start offset that begins below Length - 5.
// Buffers are exact-size heap copies so that a read past the end shows under
// AddressSanitizer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "nav/NavJob.h"

namespace {

int32_t Plain(const std::vector<uint8_t> &d, int32_t from) {
  const int32_t n = (int32_t)d.size();
  for (int32_t j = from < 0 ? 0 : from; j < n - 5; j++)
    if (d[j] == 0 && d[j + 1] == 0 && d[j + 2] == 1) return j;
  return -1;
}

// Every start offset of one buffer; returns the start codes seen from 0.
int CheckAllStarts(const std::vector<uint8_t> &d) {
  uint8_t *copy = (uint8_t *)malloc(d.size() ? d.size() : 1);
  if (!d.empty()) memcpy(copy, d.data(), d.size());
  const int32_t n = (int32_t)d.size();
  int mismatches = 0;
  for (int32_t from = -2; from <= n + 1; from++) {
    int32_t want = Plain(d, from);
    int32_t got = NavFindStartCode(copy, n, from);
    if (got != want && mismatches++ < 3)
      ADD_FAILURE() << "length " << n << " from " << from << ": " << got << " instead of " << want;
  }
  int found = 0;
  for (int32_t j = NavFindStartCode(copy, n, 0); j >= 0; j = NavFindStartCode(copy, n, j + 1)) found++;
  free(copy);
  return found;
}

// Byte alphabets: from the ones that make near-misses (00 00 00 01, 00 01,
// 00 00 02) common to ordinary compressed-looking data.
struct Alphabet {
  const char *name;
  std::vector<uint8_t> bytes;
};
const Alphabet kAlphabets[] = {
    {"zeros and ones", {0, 0, 0, 1}},
    {"near misses", {0, 1, 2, 0x80, 0xFF}},
    {"mostly data", {0, 1, 0x47, 0x55, 0xAA, 0xFF, 0x12, 0x34, 0x56, 0x78}},
};

TEST(NavFindStartCodeTest, MatchesThePlainSearchForEveryStart) {
  std::mt19937 rng(7);
  for (const Alphabet &a : kAlphabets) {
    SCOPED_TRACE(a.name);
    int total = 0;
    for (int32_t n = 0; n <= 70; n++) {
      for (int round = 0; round < 20; round++) {
        std::vector<uint8_t> d((size_t)n);
        for (uint8_t &b : d) b = a.bytes[rng() % a.bytes.size()];
        total += CheckAllStarts(d);
      }
    }
    EXPECT_GT(total, 0);  // the alphabets do produce start codes
  }
}

// One start code at every place of a buffer that has none otherwise, in
// particular across the eight-byte words the search reads and at the limit.
TEST(NavFindStartCodeTest, FindsOneStartCodeAtEveryPlace) {
  for (int32_t n : {6, 7, 8, 9, 15, 16, 17, 64, 200}) {
    for (int32_t at = 0; at + 3 <= n; at++) {
      SCOPED_TRACE(testing::Message() << "length " << n << " at " << at);
      std::vector<uint8_t> d((size_t)n, 0xB5);
      d[(size_t)at] = 0;
      d[(size_t)at + 1] = 0;
      d[(size_t)at + 2] = 1;
      EXPECT_EQ(CheckAllStarts(d), at < n - 5 ? 1 : 0);
    }
  }
}

}  // namespace
