// File-name repair on a firmware that keeps names in 8-bit tables (no UTF-8
// conversion routine): control characters are dropped and overlong names cut,
// the recording's sidecars following the new name.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/hdd/hdd.h"
#include "lib/text/text.h"
#include "tests/support/boxhost.h"

namespace {

using Names = std::vector<std::string>;
const std::string kDir = "/mnt/hd/DataFiles/";

class FixNameTest : public BoxHostTest {};

TEST_F(FixNameTest, EightBitFirmwareDropsControlCharactersAndCutsLongNames) {
  ASSERT_FALSE(isUTFToppy());
  const std::string longBase(130, 'L');
  struct Case {
    const char *name;
    std::string file;      // recording name before
    std::string repaired;  // after
  };
  const Case kCases[] = {
      {"control character", "Bad\x01Name.rec", "BadName.rec"},
      {"tab and escape", "A\tB\x1b" "C.rec", "ABC.rec"},
      {"8-bit letters stay", "Caf\xE9.rec", "Caf\xE9.rec"},
      {"valid name", "Film.rec", "Film.rec"},
      // 134 bytes: cut to 126, the recording keeping its extension (without
      // it the recording would drop out of the list and lose its sidecars)
      {"overlong recording name", longBase + ".rec", std::string(122, 'L') + ".rec"},
      {"overlong name with a bad character", "\x02" + longBase + ".mpg",
       std::string(122, 'L') + ".mpg"},
      {"overlong other file", longBase + ".txt", std::string(126, 'L')},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd/DataFiles")));
    ASSERT_TRUE(box.WriteFile(kDir + c.file, "rec"));
    ASSERT_TRUE(box.WriteFile(kDir + c.file + ".inf", "inf"));
    char path[512];
    snprintf(path, sizeof path, "%s%s", kDir.c_str(), c.file.c_str());
    EXPECT_EQ(FixInvalidFileName(path), 1);
    EXPECT_EQ(std::string(path), kDir + c.repaired);
    EXPECT_EQ(box.ReadFile(kDir + c.repaired), "rec");
    // Sidecars follow a recording; another file moves alone.
    bool isRec = c.file.find(".txt") == std::string::npos;
    Names expected = {c.repaired, isRec ? c.repaired + ".inf" : c.file + ".inf"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(box.List("/mnt/hd/DataFiles"), expected);
  }
}

// Dropping control bytes must not leave a name the firmware would not list
// (the recording would vanish and its sidecars count as orphans) or would take
// for its own temporary recording: such a file keeps its name and nothing is
// renamed.
TEST_F(FixNameTest, EightBitFirmwareMakesNoEmptyOrHiddenName) {
  ASSERT_FALSE(isUTFToppy());
  const std::string kFiles[] = {
      "\x01.rec", "\x02\x03.Film.mpg", "\x1F", "\x01__temprec__.rec",
      // the cut would leave a header's name ending like a recording
      std::string(122, 'L') + "\x01.rec.inf",
  };
  for (const std::string &file : kFiles) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd/DataFiles")));
    ASSERT_TRUE(box.WriteFile(kDir + file, "rec"));
    ASSERT_TRUE(box.WriteFile(kDir + file + ".inf", "inf"));
    char path[512];
    snprintf(path, sizeof path, "%s%s", kDir.c_str(), file.c_str());
    EXPECT_EQ(FixInvalidFileName(path), 0);
    EXPECT_EQ(std::string(path), kDir + file);
    Names expected = {file, file + ".inf"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(box.List("/mnt/hd/DataFiles"), expected);
    EXPECT_EQ(box.ReadFile(kDir + file + ".inf"), "inf");
  }
}

}  // namespace
