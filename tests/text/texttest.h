// Shared by the text tests: a box root whose TAP heap must be as it was after
// each test, and texts in buffers of exactly their size (so ASan sees over-reads).
#pragma once
#include <string>
#include <vector>

#include "sim/host.h"
#include "tests/support/boxhost.h"

class TextHeapTest : public BoxHostTest {
 protected:
  void SetUp() override { heapBefore = SimLiveHeapBlocks(); }
  void TearDown() override { EXPECT_EQ(SimLiveHeapBlocks(), heapBefore) << "heap blocks left behind"; }
  long heapBefore = 0;
};

// A text as the bytes given, terminated, in a buffer of exactly that size.
inline std::vector<char> Exact(const std::string &bytes) {
  std::vector<char> v(bytes.begin(), bytes.end());
  v.push_back(0);
  return v;
}
