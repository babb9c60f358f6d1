// The list of recordings still to do, opened in the menu framework from the
// process list: which lines it shows, how they are converted, and the menu
// around them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Morvantide.h"
#include "lib/osdmenu/osdmenu.h"
#include "osd/OSD.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

const char kList[] = "/mnt/hd/tmp/MvtFileListProcess.txt";

class FileListShowTest : public BoxHostTest {
 protected:
  void TearDown() override { OSDMenuDestroy(); }
  static std::vector<std::string> Items() {
    std::vector<std::string> out;
    const MenuLevel &m = Menu[CurrentMenuLevel];
    for (int i = 0; i < m.NrItems; i++) out.push_back(m.Item[i].Name);
    return out;
  }
};

TEST_F(FileListShowTest, ShowsTheLinesFromTheCurrentOne) {
  // Names as stored: the menu's fonts draw every character, so nothing is
  // converted (a Latin-1 conversion would lose the euro sign, the L with
  // stroke and the en dash).
  ASSERT_TRUE(box.WriteFile(kList,
                            "02 /mnt/hd/DataFiles/A.rec\n"
                            "04 /mnt/hd/DataFiles/\xC3\x9E\xC3\xB3r og Sigr\xC3\xBAn \xE2\x80\x93 "
                            "\xC5\x81\xC3\xB3\x64\xC5\xBA, 5 \xE2\x82\xAC.rec\n"
                            "08 /mnt/hd/DataFiles/C.rec"));
  struct Case {
    int current;
    std::vector<std::string> items;
  };
  const Case kCases[] = {
      {-1, {}},  // the first step after opening the list: nothing read yet
      {0,
       {"02 /mnt/hd/DataFiles/A.rec",
        "04 /mnt/hd/DataFiles/\xC3\x9E\xC3\xB3r og Sigr\xC3\xBAn \xE2\x80\x93 \xC5\x81\xC3\xB3\x64\xC5\xBA, 5 "
        "\xE2\x82\xAC.rec",
        "08 /mnt/hd/DataFiles/C.rec"}},
      {2, {"08 /mnt/hd/DataFiles/C.rec"}},
      {3, {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.current);
    CurrentFileToProcess = c.current;
    FileListShow();
    EXPECT_TRUE(OSDMenuIsVisible());
    EXPECT_EQ(Items(), c.items);
    const MenuLevel &m = Menu[CurrentMenuLevel];
    EXPECT_STREQ(m.TitleLeft, "Morvantide");
    EXPECT_STREQ(m.TitleRight, "Files List");
    EXPECT_TRUE(m.NumberedItems);
    EXPECT_TRUE(m.ScrollLoop);
    EXPECT_FALSE(m.HasValueColumn);
    ASSERT_EQ(m.NrButtons, 1);
    EXPECT_STREQ(m.Buttons[0].Text, "Exit");
    EXPECT_EQ(m.Buttons[0].pButtonGd, &OSDMenuButtonGd[16]);
    for (int i = 0; i < m.NrItems; i++) {
      EXPECT_TRUE(m.Item[i].Selectable);
      EXPECT_STREQ(m.Item[i].Value, "");
    }
    OSDMenuDestroy();
  }
}

TEST_F(FileListShowTest, TheFirstLineIsSelectedAndEveryLineNumbered) {
  ASSERT_TRUE(box.WriteFile(kList, "02 /mnt/hd/DataFiles/A.rec\n02 /mnt/hd/DataFiles/B.rec\n"));
  CurrentFileToProcess = 0;
  FileListShow();
  ASSERT_NE(OSDRgn, 0);
  dword tileCorner = 0, separator = 0;
  EXPECT_EQ(TAP_Osd_GetPixel(OSDRgn, 60, 95, &tileCorner), 0);
  EXPECT_EQ(TAP_Osd_GetPixel(OSDRgn, 60, 130 + 37, &separator), 0);
  EXPECT_NE(tileCorner, 0xFF1E1E1Eu);  // the selection bar, not the list ground
  EXPECT_EQ(separator, 0xFF101010u);   // line 1 is not selected
  // Numbers and names of both lines, nothing on the third.
  auto Ink = [](int x0, int x1, int line) {
    int n = 0;
    for (int y = 99 + 37 * line - 3; y < 99 + 37 * line + 24; y++) {
      for (int x = x0; x < x1; x++) {
        dword p = 0;
        TAP_Osd_GetPixel(OSDRgn, (dword)x, (dword)y, &p);
        n += p != 0xFF1E1E1E;
      }
    }
    return n;
  };
  EXPECT_GT(Ink(71, 100, 1), 10);
  EXPECT_GT(Ink(101, 400, 1), 50);
  EXPECT_EQ(Ink(61, 659, 2), 0);
}

TEST_F(FileListShowTest, WithoutAListTheMenuIsEmpty) {
  CurrentFileToProcess = 0;
  FileListShow();
  EXPECT_TRUE(OSDMenuIsVisible());
  EXPECT_TRUE(Items().empty());
}

}  // namespace
