// The lines find prints, taken one by one: only a recording below the
// searched folder becomes its box path; pieces of a name split by a line
// feed, neighbours of the folder, folders ending in '-' and other files do
// not, whatever the box root.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "app/FileList.h"
#include "tests/filelist/filelist_fixture.h"

namespace {

constexpr size_t kBoxPathSize = 512;  // the box's path buffers, as the file list uses them

TEST_F(FileListTest, OnlyRecordingLinesBelowTheFolderAreTaken) {
  const std::string root = box.Host("/mnt/hd/DataFiles");
  struct Case {
    const char *name;
    std::string line;
    const char *boxPath;  // nullptr: not taken
  } const kCases[] = {
      {"recording", root + "/Film.rec", "/mnt/hd/DataFiles/Film.rec"},
      {"mpg in a subfolder", root + "/Sub/Old.mpg", "/mnt/hd/DataFiles/Sub/Old.mpg"},
      {"blanks and quotes", root + "/A 'b' \"c\".rec", "/mnt/hd/DataFiles/A 'b' \"c\".rec"},
      {"the folder itself", root, nullptr},
      {"the folder with a slash only", root + "/", nullptr},
      {"a neighbour sharing the prefix", root + "2/Film.rec", nullptr},
      {"outside the box root", "/etc/passwd.rec", nullptr},
      {"the second half of a split name", "Film.rec", nullptr},
      {"first half of a split name", root + "/Part", nullptr},
      {"another file", root + "/Film.rec.inf", nullptr},
      {"ending only in rec", root + "/Filmrec", nullptr},
      {"folder name ending in '-'", root + "/Keep-/Skip.rec", nullptr},
      {"a '-' deeper up is fine", root + "/Keep-/Sub/Take.rec", "/mnt/hd/DataFiles/Keep-/Sub/Take.rec"},
      {"too long for a box path", root + "/" + std::string(600, 'x') + ".rec", nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char line[4096];
    ASSERT_LT(c.line.size(), sizeof line);
    strcpy(line, c.line.c_str());
    int taken = FileListTakeLine(line, kBoxPathSize, "/mnt/hd/DataFiles");
    EXPECT_EQ(taken, c.boxPath ? 1 : 0);
    // A line not taken is left as find printed it.
    EXPECT_STREQ(line, c.boxPath ? c.boxPath : c.line.c_str());
  }
  char line[16] = "x.rec";
  EXPECT_EQ(FileListTakeLine(nullptr, 16, "/mnt/hd/DataFiles"), 0);
  EXPECT_EQ(FileListTakeLine(line, sizeof line, nullptr), 0);
}

}  // namespace
