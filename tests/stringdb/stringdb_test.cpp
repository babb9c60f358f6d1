// The string list: distinct strings, offsets that survive growth, the cursor
// walking a list that grows behind it, and the empty and null cases.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "lib/stringdb/stringdb.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

// Each test is also a leak check: the live heap blocks are counted before it, and TearDown
// destroys the list before comparing. A test that calls StringDBInit again while the list holds a
// buffer must destroy it first, or the old block is counted as left behind.
class StringDBTest : public BoxHostTest {
 protected:
  void SetUp() override { heapBefore = SimLiveHeapBlocks(); }
  void TearDown() override {
    StringDBDestroy(&list);
    EXPECT_EQ(SimLiveHeapBlocks(), heapBefore) << "heap blocks left behind";
  }
  // The zero bytes behind the last string, up to the end of the buffer.
  void ExpectZeroTail() const {
    // DBEnd points behind the NUL of the last string, so at least one more zero byte must follow
    // it. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_NE(list.DB, nullptr);
    ASSERT_LT(list.DBEnd, list.DB + list.DBSize) << "no zero byte behind the last string";
    for (const char *p = list.DBEnd; p < list.DB + list.DBSize; p++) ASSERT_EQ(*p, 0);
  }
  StringDB list{};
  long heapBefore = 0;
};

// Offsets count the NULs: 10 characters and a NUL put the second text at 11, 14 and a NUL put the
// third at 26, and "/Data" with its NUL ends the list at 32.
TEST_F(StringDBTest, AddStoresEachTextOnce) {
  ASSERT_EQ(StringDBInit(&list, 4096), 1);
  EXPECT_EQ(StringDBAdd(&list, "/DataFiles"), 0u);
  EXPECT_EQ(StringDBAdd(&list, "/DataFiles/Sub"), 11u);
  EXPECT_EQ(StringDBAdd(&list, "/DataFiles"), 0u);
  EXPECT_EQ(StringDBAdd(&list, "/DataFiles/Sub"), 11u);
  EXPECT_EQ(StringDBAdd(&list, "/Data"), 26u) << "a prefix of a stored text is a new text";
  EXPECT_EQ(list.DBEnd - list.DB, 32);
  EXPECT_STREQ(StringDBGet(&list, 11), "/DataFiles/Sub");
  ExpectZeroTail();
}

// The 600 texts take 27 to 29 bytes each, 17290 in all, so the 4096-byte buffer must grow several
// times while offsets handed out earlier stay valid.
TEST_F(StringDBTest, GrowthKeepsOffsetsAndCursor) {
  ASSERT_EQ(StringDBInit(&list, 4096), 1);
  std::vector<std::pair<dword, std::string>> added;
  for (int i = 0; i < 600; i++) {
    std::string text = "/DataFiles/Folder number " + std::to_string(i);
    dword offset = StringDBAdd(&list, text.c_str());
    added.push_back({offset, text});
    // With four texts stored, one step takes the cursor from the first to the second. It then
    // rests there, at offset 27, through all later growth.
    if (i == 3) StringDBNext(&list);
    // Beyond the first buffer the list grows in steps of 4096 bytes.
    ASSERT_EQ(list.DBSize % 4096, 0u);
    ExpectZeroTail();
  }
  EXPECT_GT(list.DBSize, 4096u * 4);
  for (const auto &a : added) EXPECT_STREQ(StringDBGet(&list, a.first), a.second.c_str());
  EXPECT_EQ(StringDBCurrent(&list), added[1].first) << "the cursor moved with the buffer";
  // DBPtr is a raw pointer into the buffer, so growth has to set it again relative to the new
  // block; the text behind it is compared as well as the offset.
  EXPECT_STREQ(list.DBPtr, added[1].second.c_str());
}

// The expected sizes match the larger of twice the length and the length plus 2 (NUL and spare
// zero): 10 gives 20, 1 gives 3, 0 gives 2 and 100 gives 200. A buffer that already fits stays at
// 4096.
TEST_F(StringDBTest, FirstGrowthOfAnEmptyListFitsTheText) {
  struct Case {
    const char *name;
    dword initial;
    size_t length;
    dword size;
  } const kCases[] = {
      {"no buffer, short text", 0, 10, 20},
      {"no buffer, one character", 0, 1, 3},
      {"no buffer, empty text", 0, 0, 2},
      {"too small a buffer", 16, 100, 200},
      {"buffer that fits", 4096, 100, 4096},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(StringDBInit(&list, c.initial), 1);
    std::string text(c.length, 'x');
    EXPECT_EQ(StringDBAdd(&list, text.c_str()), 0u);
    EXPECT_EQ(list.DBSize, c.size);
    EXPECT_STREQ(StringDBGet(&list, 0), text.c_str());
    ExpectZeroTail();
    StringDBDestroy(&list);
  }
  // Later growth goes by steps instead: two texts of 11 bytes need 22 plus a spare zero, more than
  // 20, so the size becomes 4116. The long text needs 22 + 9001 + 1 = 9024 bytes; 8212 is too
  // small, 12308 is enough.
  ASSERT_EQ(StringDBInit(&list, 0), 1);
  StringDBAdd(&list, "0123456789");  // 20 bytes
  EXPECT_EQ(StringDBAdd(&list, "abcdefghij"), 11u);
  EXPECT_EQ(list.DBSize, 20u + 4096u);
  ASSERT_EQ(StringDBAdd(&list, std::string(9000, 'y').c_str()), 22u);
  EXPECT_EQ(list.DBSize, 20u + 3 * 4096u) << "raised in 4096 steps until the text fits";
  ExpectZeroTail();
}

TEST_F(StringDBTest, CursorWalksAGrowingList) {
  ASSERT_EQ(StringDBInit(&list, 64), 1);
  EXPECT_EQ(StringDBEOF(&list), 1) << "empty list";
  StringDBAdd(&list, "/DataFiles");
  EXPECT_EQ(StringDBCurrent(&list), 0u);
  EXPECT_EQ(StringDBEOF(&list), 0);
  EXPECT_EQ(StringDBNext(&list), 11u);
  EXPECT_EQ(StringDBEOF(&list), 1);
  // A return of 0 here means no move, though 0 is also the offset of the first string;
  // StringDBCurrent tells the two apart.
  EXPECT_EQ(StringDBNext(&list), 0u) << "no move at the end";
  EXPECT_EQ(StringDBCurrent(&list), 11u);
  // A string added now is where the cursor stands.
  EXPECT_EQ(StringDBAdd(&list, "/DataFiles/A"), 11u);
  EXPECT_EQ(StringDBEOF(&list), 0);
  EXPECT_STREQ(StringDBGet(&list, StringDBCurrent(&list)), "/DataFiles/A");
  EXPECT_EQ(StringDBNext(&list), 24u);
  EXPECT_EQ(StringDBEOF(&list), 1);
}

// StringDBEOF also answers 1 on a stored empty text, so a loop that stops there never reaches "b".
// StringDBNext can still step over the single NUL, from 2 to 3.
TEST_F(StringDBTest, EmptyTextEndsTheWalk) {
  ASSERT_EQ(StringDBInit(&list, 64), 1);
  StringDBAdd(&list, "a");
  EXPECT_EQ(StringDBAdd(&list, ""), 2u);
  EXPECT_EQ(StringDBAdd(&list, ""), 2u) << "the empty text is stored once";
  StringDBAdd(&list, "b");
  EXPECT_EQ(StringDBEOF(&list), 0);
  StringDBNext(&list);
  EXPECT_EQ(StringDBEOF(&list), 1) << "the cursor stands on the empty text";
  EXPECT_EQ(StringDBNext(&list), 3u);
  EXPECT_EQ(StringDBEOF(&list), 0);
}

// The argument points into the list's own buffer. "cdef" needs 5 bytes where 1 is free, so the
// buffer grows during the call, and the text must be copied before the old block is given up.
TEST_F(StringDBTest, TextFromInsideTheListSurvivesGrowth) {
  ASSERT_EQ(StringDBInit(&list, 8), 1);
  StringDBAdd(&list, "abcdef");  // 7 bytes of 8
  const char *tail = StringDBGet(&list, 2);  // "cdef", not stored on its own
  EXPECT_EQ(StringDBAdd(&list, tail), 7u);
  EXPECT_STREQ(StringDBGet(&list, 7), "cdef");
}

TEST_F(StringDBTest, NullAndEmptyLists) {
  EXPECT_EQ(StringDBInit(nullptr, 10), 0);
  EXPECT_EQ(StringDBAdd(nullptr, "a"), 0u);
  EXPECT_EQ(StringDBGet(nullptr, 0), nullptr);
  EXPECT_EQ(StringDBCurrent(nullptr), 0u);
  EXPECT_EQ(StringDBNext(nullptr), 0u);
  EXPECT_EQ(StringDBEOF(nullptr), 1);
  EXPECT_EQ(StringDBDestroy(nullptr), 0);

  ASSERT_EQ(StringDBInit(&list, 0), 1);
  EXPECT_EQ(list.DB, nullptr);
  EXPECT_EQ(StringDBEOF(&list), 1);
  EXPECT_EQ(StringDBNext(&list), 0u);
  EXPECT_EQ(StringDBGet(&list, 0), nullptr);
  EXPECT_EQ(StringDBAdd(&list, nullptr), 0u);

  // Initialising again without a destroy loses nothing here, as the list of size 0 had no buffer.
  ASSERT_EQ(StringDBInit(&list, 16), 1);
  EXPECT_EQ(StringDBGet(&list, 16), nullptr) << "offset outside the buffer";
  EXPECT_NE(StringDBGet(&list, 15), nullptr);
  EXPECT_EQ(StringDBDestroy(&list), 1);
  EXPECT_EQ(list.DB, nullptr);
  EXPECT_EQ(list.DBSize, 0u);
}

// A failed StringDBInit must leave a list that still works: once the fault is cleared, the next
// add allocates the buffer itself.
TEST_F(StringDBTest, AllocationFailures) {
  ASSERT_TRUE(SimSetFault("memalloc:1+"));
  EXPECT_EQ(StringDBInit(&list, 100), 0);
  EXPECT_EQ(list.DBSize, 0u) << "no room claimed without a buffer";
  EXPECT_EQ(StringDBAdd(&list, "x"), 0u) << "growth fails as well";
  EXPECT_EQ(StringDBGet(&list, 0), nullptr);
  SimClearFaults();
  EXPECT_EQ(StringDBEOF(&list), 1);
  EXPECT_EQ(StringDBAdd(&list, "x"), 0u);
  EXPECT_STREQ(StringDBGet(&list, 0), "x");

  StringDBAdd(&list, "abc");  // the 3-byte buffer grows by 4096
  EXPECT_STREQ(StringDBGet(&list, 2), "abc");
  ASSERT_TRUE(SimSetFault("memalloc:1"));
  // The 5001 bytes do not fit in the 4099 there are, so this add must allocate. Its result 0 is
  // also the offset of "x", so only reading "abc" back shows that the list survived.
  EXPECT_EQ(StringDBAdd(&list, std::string(5000, 'z').c_str()), 0u);
  SimClearFaults();
  EXPECT_STREQ(StringDBGet(&list, 2), "abc") << "a failed growth keeps the list";
}

}  // namespace
