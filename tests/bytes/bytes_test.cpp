// The byte-order readers and writers at every offset of an aligned buffer
// (the odd ones are where a word load would trap on the receiver's CPU): each
// reads exactly its bytes in its order, without sign extension, and each
// writer stores exactly its bytes and nothing around them.
#include <gtest/gtest.h>
#include <string.h>

#include "lib/bytes/bytes.h"

namespace {

// One reader/writer pair, seen through 64-bit values.
struct Access {
  const char *name;
  int width;  // bytes
  uint64_t (*get)(const byte *);
  void (*put)(byte *, uint64_t);
};

const Access kAccess[] = {
    {"LE16", 2, [](const byte *p) -> uint64_t { return GetLE16(p); },
     [](byte *p, uint64_t v) { PutLE16(p, (word)v); }},
    {"LE24", 3, [](const byte *p) -> uint64_t { return GetLE24(p); },
     [](byte *p, uint64_t v) { PutLE24(p, (dword)v); }},
    {"LE32", 4, [](const byte *p) -> uint64_t { return GetLE32(p); },
     [](byte *p, uint64_t v) { PutLE32(p, (dword)v); }},
    {"LE64", 8, [](const byte *p) -> uint64_t { return GetLE64(p); },
     [](byte *p, uint64_t v) { PutLE64(p, v); }},
    {"BE16", 2, [](const byte *p) -> uint64_t { return GetBE16(p); },
     [](byte *p, uint64_t v) { PutBE16(p, (word)v); }},
    {"BE24", 3, [](const byte *p) -> uint64_t { return GetBE24(p); },
     [](byte *p, uint64_t v) { PutBE24(p, (dword)v); }},
    {"BE32", 4, [](const byte *p) -> uint64_t { return GetBE32(p); },
     [](byte *p, uint64_t v) { PutBE32(p, (dword)v); }},
    {"BE64", 8, [](const byte *p) -> uint64_t { return GetBE64(p); },
     [](byte *p, uint64_t v) { PutBE64(p, v); }},
};

// Bytes in memory order; the value of the first `width` of them is worked out
// here independently: little-endian sums byte i * 256^i, big-endian the reverse.
struct Pattern {
  const char *name;
  byte bytes[8];
};

const Pattern kPatterns[] = {
    {"ascending", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
    {"top bits set", {0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF}},
    {"zeros around ones", {0x00, 0x01, 0x00, 0x80, 0x00, 0x01, 0x00, 0x80}},
    {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
};

uint64_t Expected(const Access &a, const byte *bytes) {
  uint64_t v = 0;
  bool big = a.name[0] == 'B';
  for (int i = 0; i < a.width; i++) {
    int shift = 8 * (big ? a.width - 1 - i : i);
    v |= (uint64_t)bytes[i] << shift;
  }
  return v;
}

constexpr byte kPoison = 0xEE;
constexpr int kSlack = 8;

TEST(Bytes, ReadAtEveryOffset) {
  for (const Access &a : kAccess) {
    for (const Pattern &pat : kPatterns) {
      for (int at = 0; at < 8; at++) {
        SCOPED_TRACE(testing::Message() << a.name << " " << pat.name << " at +" << at);
        alignas(8) byte buf[8 + 8 + kSlack];
        memset(buf, kPoison, sizeof buf);
        memcpy(buf + at, pat.bytes, (size_t)a.width);
        EXPECT_EQ(a.get(buf + at), Expected(a, pat.bytes));
      }
    }
  }
}

TEST(Bytes, WriteAtEveryOffsetTouchesOnlyItsBytes) {
  for (const Access &a : kAccess) {
    for (const Pattern &pat : kPatterns) {
      for (int at = 0; at < 8; at++) {
        SCOPED_TRACE(testing::Message() << a.name << " " << pat.name << " at +" << at);
        alignas(8) byte buf[8 + 8 + kSlack];
        memset(buf, kPoison, sizeof buf);
        a.put(buf + at, Expected(a, pat.bytes));
        for (int i = 0; i < (int)sizeof buf; i++) {
          bool inside = i >= at && i < at + a.width;
          EXPECT_EQ(buf[i], inside ? pat.bytes[i - at] : kPoison) << "byte " << i;
        }
      }
    }
  }
}

// Bits above a field's width are not stored: a 24-bit writer given a full
// word stores its low three bytes only.
TEST(Bytes, TwentyFourBitWritersDropTheTopByte) {
  alignas(4) byte buf[8];
  memset(buf, kPoison, sizeof buf);
  PutLE24(buf + 1, 0xAB123456);
  const byte le[8] = {kPoison, 0x56, 0x34, 0x12, kPoison, kPoison, kPoison, kPoison};
  EXPECT_EQ(0, memcmp(buf, le, sizeof buf));
  memset(buf, kPoison, sizeof buf);
  PutBE24(buf + 3, 0xAB123456);
  const byte be[8] = {kPoison, kPoison, kPoison, 0x12, 0x34, 0x56, kPoison, kPoison};
  EXPECT_EQ(0, memcmp(buf, be, sizeof buf));
}

}  // namespace
