// The menu framework in whole runs of the plug-in inside boxsim: the file list
// opened from the quick menu and the information box of a missing language
// file, each checked on the screenshots at chosen pixels.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "lib/osdmenu/osdmenu.h"
#include "tests/e2e/e2e_run.h"

namespace {

// The command that makes the seven standard fonts straight into a box's font folder: each test
// process has fonts of its own, so none copies a file another one is renewing.
std::string StandardFontsCommand(const std::string &hostFolder) {
  return std::string("'") + MKUFNT_PATH + "' --standard '" + hostFolder + "' > /dev/null";
}

class MenuRunTest : public E2eRun {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    PutBusybox();
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Fonts"));
    std::string cmd = StandardFontsCommand(box.Host("/mnt/hd/ProgramFiles/Settings/Fonts"));
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  }
  // A graphic's pixels as the screen shows them (0xRRGGBB).
  static std::vector<unsigned> Rgb(const TYPE_GrData &gd) {
    std::vector<unsigned> px;
    const byte *p = gd.data;
    while (px.size() < (size_t)gd.width * gd.height) {
      unsigned n = p[0] | p[1] << 8;
      unsigned c = (unsigned)p[2] | (unsigned)p[3] << 8 | (unsigned)p[4] << 16;
      px.insert(px.end(), n, c);
      p += 6;
    }
    return px;
  }
  // Pixels in [x0, x1) x [y0, y1) that differ from the colour.
  static int Ink(const Screenshot &s, int x0, int y0, int x1, int y1, unsigned ground) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
      for (int x = x0; x < x1; x++) n += s.Pixel(x, y) != ground;
    }
    return n;
  }
};

TEST_F(MenuRunTest, FileListFromTheQuickMenuAndBack) {
  PutLanguageFile();
  // At the end of a run on an empty disk: quick menu, line 4 opens the list,
  // a scroll key changes nothing, Exit brings the window back, Exit again ends.
  const char kScript[] =
      "1 key 0x1001C\n"
      "1.5 key 0x10004\n"
      "2 screenshot list.png\n"
      "2.5 key 0x1001D\n"
      "3 screenshot scrolled.png\n"
      "3.5 key 0x10017\n"
      "4 screenshot back.png\n"
      "4.5 key 0x10017\n";
  ASSERT_EQ(Run(kScript, {"--max-seconds", "30"}), 0) << runOutput;
  EXPECT_EQ(Report(kRepTapExit), "true");

  Screenshot list = Shot("list.png");
  const unsigned ground = 0x101010, area = 0x1E1E1E;
  EXPECT_EQ(list.Pixel(5, 5), ground);
  EXPECT_EQ(list.Pixel(715, 570), ground);
  EXPECT_EQ(list.Pixel(50, 479), 0x808080u);
  EXPECT_EQ(list.Pixel(663, 480), 0x808080u);
  EXPECT_EQ(list.Pixel(664, 480), ground);
  // Title left, subtitle right-aligned before 658.
  EXPECT_GT(Ink(list, 53, 30, 200, 60, ground), 30);
  EXPECT_GT(Ink(list, 560, 44, 658, 66, ground), 15);
  EXPECT_EQ(Ink(list, 658, 30, 720, 66, ground), 0);
  // Ten empty lines: separators, no selection bar, no numbers, no names.
  for (int i = 0; i < 10; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.Pixel(60, 130 + 37 * i), ground);
    EXPECT_EQ(list.Pixel(659, 131 + 37 * i), ground);
    EXPECT_EQ(Ink(list, 61, 97 + 37 * i, 659, 129 + 37 * i, area), 0);
  }
  // Fewer than eleven items: the blank track.
  const std::vector<unsigned> blank = Rgb(_ScrollBarInvisible_Gd);
  for (int y = 95; y < 95 + 368; y += 17) EXPECT_EQ(list.Pixel(670, y), blank[(size_t)(y - 95) * 16 + 8]);
  // The Exit key hint: its icon at (55, 487), its text after it.
  const TYPE_GrData &exitGd = OSDMenuButtonGd[16];
  const std::vector<unsigned> exitPx = Rgb(exitGd);
  EXPECT_EQ(list.Pixel(55 + exitGd.width / 2, 487 + exitGd.height / 2),
            exitPx[(size_t)(exitGd.height / 2) * exitGd.width + exitGd.width / 2]);
  EXPECT_EQ(list.Pixel(55, 487), exitPx[0]);
  EXPECT_GT(Ink(list, 55 + exitGd.width + 2, 484, 55 + exitGd.width + 60, 506, ground), 15);

  // The down key on an empty list changes nothing.
  Screenshot scrolled = Shot("scrolled.png");
  EXPECT_EQ(scrolled.rgb, list.rgb);

  // Exit: the list is gone. The window is back: the second Exit closes it and
  // the run ends (had the window stayed closed, that key would open it again
  // for good and the run would hit its safety stop).
  Screenshot back = Shot("back.png");
  for (int y = 100; y < 460; y += 37) EXPECT_NE(back.Pixel(300, y), area);
  EXPECT_NE(back.Pixel(5, 5), ground);
  std::vector<long long> consumed = Keys(true);
  EXPECT_EQ(consumed.size(), 5u);
}

TEST_F(MenuRunTest, MissingLanguageFileShowsTheBoxUntilItsTimeout) {
  const char kScript[] =
      "1 screenshot box.png\n"
      "4.5 screenshot still.png\n";
  Run(kScript, {"--max-seconds", "30"});
  EXPECT_EQ(Report(kRepTapMain), "0") << runOutput;
  std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Language file is missing!");

  const int bx = (720 - 380) / 2, by = (576 - 190) / 2;
  const std::vector<unsigned> bg = Rgb(_InfoBox_Gd);
  for (const char *name : {"box.png", "still.png"}) {
    SCOPED_TRACE(name);
    Screenshot s = Shot(name);
    // The box's own corners and frame, nothing of it outside.
    EXPECT_EQ(s.Pixel(bx, by), bg[0]);
    EXPECT_EQ(s.Pixel(bx + 379, by + 189), bg[(size_t)189 * 380 + 379]);
    EXPECT_NE(s.Pixel(bx - 1, by), bg[0]);
    EXPECT_NE(s.Pixel(bx + 380, by + 189), bg[(size_t)189 * 380 + 379]);
    // Title in the top band, centred; the text line around the middle.
    auto InkIn = [&](int x0, int y0, int x1, int y1) {
      int n = 0;
      for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) n += s.Pixel(bx + x, by + y) != bg[(size_t)y * 380 + x];
      }
      return n;
    };
    EXPECT_GT(InkIn(120, 7, 260, 27), 30);
    EXPECT_EQ(InkIn(0, 7, 100, 27), 0);
    EXPECT_GT(InkIn(40, 96, 340, 116), 60);
    EXPECT_EQ(InkIn(2, 30, 378, 90), 0);
    EXPECT_EQ(InkIn(2, 120, 378, 188), 0);
  }
}

}  // namespace
