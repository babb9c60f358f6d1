// Moving and renaming recordings larger than 2 and 4 GiB (sparse files): a
// big recording that holds the target name is never replaced, and a big
// recording moves with its sidecars like any other.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/hdd/hdd.h"
#include "tests/support/boxhost.h"
#include "tests/support/sparse.h"

namespace {

using Names = std::vector<std::string>;
using sparse::kGiB;

const std::string kData = "/mnt/hd/DataFiles";
const std::string kArchive = kData + "/Archive";
const char *const kSidecars[] = {".rec.inf", ".rec.nav", ".cut"};

// Text at the start and at the end of a recording, naming it.
constexpr size_t kMarkSize = 16;
std::vector<uint8_t> Mark(const std::string &who) {
  std::vector<uint8_t> m(kMarkSize, '.');
  std::copy(who.begin(), who.begin() + std::min(who.size(), kMarkSize), m.begin());
  return m;
}

class HddLargeFile : public BoxHostTest {
 protected:
  // A recording of size bytes whose first and last bytes name it.
  void PutRecording(const std::string &boxPath, uint64_t size, const std::string &who) {
    ASSERT_TRUE(box.MakeDir(boxPath.substr(0, boxPath.rfind('/'))));
    ASSERT_TRUE(sparse::Write(box.Host(boxPath), size,
                              {{0, Mark(who)}, {size - kMarkSize, Mark(who)}}))
        << boxPath;
  }
  // The recording at boxPath still has the size and both marks it was made with.
  void ExpectRecording(const std::string &boxPath, uint64_t size, const std::string &who) {
    SCOPED_TRACE(boxPath);
    const std::string host = box.Host(boxPath);
    EXPECT_EQ(sparse::Size(host), (int64_t)size);
    EXPECT_EQ(sparse::ReadAt(host, 0, kMarkSize), Mark(who));
    EXPECT_EQ(sparse::ReadAt(host, size - kMarkSize, kMarkSize), Mark(who));
  }
};

TEST_F(HddLargeFile, BigRecordingsAreNeverReplacedAndMoveWithTheirSidecars) {
  enum Op { MOVE, RENAME };
  struct Case {
    const char *name;
    Op op;
    uint64_t sourceSize;
    uint64_t takenSize;  // size of the recording that has the target name; 0 free
    const char *landsAs;  // name of the moved set in the target folder
  };
  const uint64_t small = 188 * 100;
  const Case kCases[] = {
      // the target name belongs to a recording the 32-bit status calls cannot examine
      {"move onto a name taken by a 3 GiB recording", MOVE, small, 3 * kGiB, "Film-2"},
      {"move onto a name taken by a 5 GiB recording", MOVE, small, 5 * kGiB + 188, "Film-2"},
      {"rename onto a name taken by a 5 GiB recording", RENAME, small, 5 * kGiB + 188, "Movie-2"},
      // the recording that moves is the big one
      {"a 5 GiB recording moves to a free name", MOVE, 5 * kGiB + 188, 0, "Film"},
      {"a 9 GiB recording is renamed to a free name", RENAME, 9 * kGiB, 0, "Movie"},
      {"a 5 GiB recording moves onto a name taken by a 3 GiB one", MOVE, 5 * kGiB + 188,
       3 * kGiB, "Film-2"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveTree(box.Host(kData)));
    const std::string folder = c.op == MOVE ? kArchive : kData;
    const std::string targetName = c.op == MOVE ? "Film" : "Movie";
    ASSERT_TRUE(box.MakeDir(kArchive));
    PutRecording(kData + "/Film.rec", c.sourceSize, "source");
    for (const char *s : kSidecars) ASSERT_TRUE(box.WriteFile(kData + "/Film" + s, s));
    if (c.takenSize) PutRecording(folder + "/" + targetName + ".rec", c.takenSize, "taken");

    if (c.op == MOVE) {
      EXPECT_EQ(HDD_Move("Film.rec", kData.c_str(), kArchive.c_str()), 1);
    } else {
      EXPECT_EQ(HDD_Rename((kData + "/Film.rec").c_str(), (kData + "/Movie.rec").c_str()), 1);
    }

    if (c.takenSize) {
      ExpectRecording(folder + "/" + targetName + ".rec", c.takenSize, "taken");
    }
    ExpectRecording(folder + "/" + c.landsAs + ".rec", c.sourceSize, "source");
    for (const char *s : kSidecars)
      EXPECT_EQ(box.ReadFile(folder + "/" + c.landsAs + s), s) << s;

    Names want;
    for (const char *s : kSidecars) want.push_back(std::string(c.landsAs) + s);
    want.push_back(std::string(c.landsAs) + ".rec");
    if (c.takenSize) want.push_back(targetName + ".rec");
    if (c.op == RENAME) want.push_back("Archive");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(box.List(folder), want);
    if (c.op == MOVE) {
      EXPECT_EQ(box.List(kData), Names{"Archive"});
    }
  }
}

TEST_F(HddLargeFile, QueriesSeeBigRecordings) {
  const uint64_t kSizes[] = {2 * kGiB + 188, 4 * kGiB + 188, 9 * kGiB};
  for (uint64_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string rec = kData + "/Big.rec";
    PutRecording(rec, size, "big");
    ASSERT_TRUE(sparse::ModTime(box.Host(rec)) > 0);
    EXPECT_EQ(HDD_Exist(rec.c_str()), 1);
    EXPECT_EQ(HDD_Exist("/DataFiles/Big.rec"), 1);
    EXPECT_EQ((int64_t)HDD_GetFileTimeByFileName(rec.c_str()), sparse::ModTime(box.Host(rec)));
    EXPECT_NE(HDD_GetInodeByFileName(rec.c_str()), 0u);
    // A free name next to it stays the recording's own name plus a number.
    char name[512] = "/mnt/hd/DataFiles/Big.rec";
    MakeUniqueFileName(name);
    EXPECT_STREQ(name, "/mnt/hd/DataFiles/Big-2.rec");
  }
}

}  // namespace
