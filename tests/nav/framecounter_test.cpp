// GOP frame counter: assignment of P and B frames to their GOP by key, the
// acceptance of B frames, the three-GOP window and the per-GOP counters.
#include <gtest/gtest.h>

#include <vector>

#include "nav/Mvt_FrameCounter.h"

namespace {

struct Frame {
  int type;  // 1 I, 2 P, 3 B, other: invalid
  dword key;
  int accepted;  // expected result of FrameCounter_AddFrame
};

struct Case {
  const char *name;
  std::vector<Frame> frames;
  std::vector<dword> keysAfter;  // keys of the list afterwards, oldest first
  int activeIFrames;             // IFrames + PFrames of entry 0 afterwards
};

static const Case kCases[] = {
    {"B before any GOP with P is rejected", {{1, 100, 1}, {3, 90, 0}}, {100}, 1},
    {"B inside an open GOP without P is rejected", {{1, 100, 1}, {3, 150, 0}}, {100}, 1},
    {"P opens its GOP for B", {{1, 100, 1}, {2, 400, 1}, {3, 200, 1}}, {100}, 2},
    {"P or B on an empty list", {{2, 10, 0}, {3, 10, 0}}, {}, 0},
    {"invalid types change nothing", {{0, 5, 0}, {4, 5, 0}, {1, 5, 1}, {7, 5, 0}}, {5}, 1},
    {"P activates its GOP and drops older ones",
     {{1, 100, 1}, {1, 500, 1}, {2, 600, 1}},
     {500},
     2},
    {"P older than every GOP goes to entry 0", {{1, 100, 1}, {2, 50, 1}}, {100}, 2},
    {"closed GOP accepts B frames",
     {{1, 100, 1}, {1, 500, 1}, {3, 300, 1}},
     {100, 500},
     2},
    {"B older than every GOP: verdict of entry 0",
     {{1, 100, 1}, {1, 500, 1}, {3, 50, 1}},
     {100, 500},
     2},
    {"fourth I drops the oldest GOP",
     {{1, 100, 1}, {1, 200, 1}, {1, 300, 1}, {1, 400, 1}},
     {200, 300, 400},
     2},
    {"key compare is unsigned",
     {{1, 0x10, 1}, {1, 0x80000000u, 1}, {2, 0x7FFFFFFFu, 1}},
     {0x10, 0x80000000u},
     3},
};

TEST(FrameCounter, SequencesFromTable) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // The list is global, so each row has to start from an empty one or it would inherit the GOPs
    // of the row before.
    FrameCounter_Create();
    for (size_t i = 0; i < c.frames.size(); i++) {
      SCOPED_TRACE(i);
      // Both sides are reduced to a truth value, so any nonzero return counts as accepted.
      EXPECT_EQ(c.frames[i].accepted != 0,
                FrameCounter_AddFrame(c.frames[i].type, c.frames[i].key) != 0);
      // Checked after every frame, since a later P could drop GOPs and hide a list that had grown
      // too long.
      EXPECT_LE(NrGOPFrameCtr, FRAMECOUNTER_KEPT_GOPS);
    }
    // Stops here on a mismatch, as the key loop below indexes the list by the expected length.
    ASSERT_EQ((int)c.keysAfter.size(), NrGOPFrameCtr);
    for (size_t i = 0; i < c.keysAfter.size(); i++) EXPECT_EQ(c.keysAfter[i], GOPFrameCtr[i].Key);
    // An empty list has no active GOP, so the number in such a row is not checked.
    if (NrGOPFrameCtr > 0) {
      EXPECT_EQ(c.activeIFrames, GOPFrameCtr[0].IFrames + GOPFrameCtr[0].PFrames);
    }
    // Entries past the end are always clear.
    for (int i = NrGOPFrameCtr; i < FRAMECOUNTER_MAX_GOPS; i++) {
      EXPECT_EQ(0u, GOPFrameCtr[i].Key);
      EXPECT_EQ(0, GOPFrameCtr[i].IFrames);
    }
  }
}

TEST(FrameCounter, CountersFollowTheActiveGOP) {
  FrameCounter_Create();
  EXPECT_EQ(0, FrameCounter_GetActiveCounter());
  FrameCounter_IncrementCounter();  // empty list: nothing to count
  EXPECT_EQ(0, FrameCounter_GetActiveCounter());

  ASSERT_TRUE(FrameCounter_AddFrame(1, 100));
  FrameCounter_IncrementCounter();
  FrameCounter_IncrementCounter();
  ASSERT_TRUE(FrameCounter_AddFrame(1, 500));
  // This call counts for both listed GOPs: 100 goes from 2 to 3 and 500 from 0 to 1.
  FrameCounter_IncrementCounter();
  // GOP 100 counted three frames, GOP 500 one; 100 is still active.
  EXPECT_EQ(3, FrameCounter_GetActiveCounter());
  EXPECT_EQ(1, GOPFrameCtr[1].Counter);

  FrameCounter_IncrementHDCounter();  // all but the newest
  EXPECT_EQ(4, GOPFrameCtr[0].Counter);
  EXPECT_EQ(1, GOPFrameCtr[1].Counter);

  // Key 600 lies past 500, so GOP 100 is dropped and 500 moves to entry 0, bringing its own count
  // of 1 along.
  ASSERT_TRUE(FrameCounter_AddFrame(2, 600));  // activates GOP 500
  EXPECT_EQ(1, NrGOPFrameCtr);
  EXPECT_EQ(500u, GOPFrameCtr[0].Key);
  EXPECT_EQ(1, FrameCounter_GetActiveCounter());
}

TEST(FrameCounter, CounterWrapsAt256) {
  FrameCounter_Create();
  ASSERT_TRUE(FrameCounter_AddFrame(1, 1));
  // 257 increments wrap once: 257 - 256 = 1.
  for (int i = 0; i < 257; i++) FrameCounter_IncrementCounter();
  EXPECT_EQ(1, FrameCounter_GetActiveCounter());
}

TEST(FrameCounter, ActivateGOPBounds) {
  FrameCounter_Create();
  ASSERT_TRUE(FrameCounter_AddFrame(1, 10));
  ASSERT_TRUE(FrameCounter_AddFrame(1, 20));
  ASSERT_TRUE(FrameCounter_AddFrame(1, 30));
  // With three GOPs only 1 and 2 change anything: 0 is already active, 3 is the first index past
  // the end, and all four values here must leave the list as it was.
  for (int n : {0, -1, 3, 4}) {
    SCOPED_TRACE(n);
    FrameCounter_ActivateGOP(n);
    ASSERT_EQ(3, NrGOPFrameCtr);
    EXPECT_EQ(10u, GOPFrameCtr[0].Key);
  }
  FrameCounter_ActivateGOP(2);
  ASSERT_EQ(1, NrGOPFrameCtr);
  EXPECT_EQ(30u, GOPFrameCtr[0].Key);
  EXPECT_EQ(1, GOPFrameCtr[0].IFrames);  // the newest GOP is still open
  // The entries vacated by the move must be cleared, not left with their old keys.
  EXPECT_EQ(0u, GOPFrameCtr[1].Key);
  EXPECT_EQ(0u, GOPFrameCtr[2].Key);
}

TEST(FrameCounter, CreateEmptiesTheList) {
  ASSERT_TRUE(FrameCounter_AddFrame(1, 10));
  FrameCounter_Create();
  EXPECT_EQ(0, NrGOPFrameCtr);
  EXPECT_EQ(0u, GOPFrameCtr[0].Key);
  EXPECT_FALSE(FrameCounter_AddFrame(3, 20));
}

}  // namespace
