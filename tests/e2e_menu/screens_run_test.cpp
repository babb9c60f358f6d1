// What a viewer sees in whole runs of the plug-in inside boxsim, checked on
// the screenshots against the same texts drawn in this process: recording
// names whole in the progress window and as stored in the file list, the key
// icons with their labels, the screen given back when a stop or Exit meets
// the notice box, the countdown counting under the quick menu, the end of a
// run after the file list, and the shipped German texts whole in their boxes.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/font/font.h"
#include "lib/lang/lang.h"
#include "lib/osdmenu/osdmenu.h"
#include "lib/recheader/recheader.h"
#include "osd/OSD.h"
#include "tests/e2e/e2e_run.h"
#include "tests/support/ffstreams.h"

namespace {

const int kWinX = 50, kWinY = 50;  // the window's default position
const char kList[] = "/mnt/hd/tmp/MvtFileListProcess.txt";
const char kShippedLanguage[] = MORVANTIDE_SOURCE_DIR "/data/Morvantide.lng";

// A memory region of this process, w x h, with a graphic at its top left or
// filled with a colour.
struct Canvas {
  int w, h;
  word rgn = 0;
  Canvas(int width, int height) : w(width), h(height) {
    int r = TAP_Osd_Create(0, 0, (dword)w, (dword)h, 0, OSD_FLAG_MEMRGN);
    EXPECT_GT(r, 0);
    rgn = r > 0 ? (word)r : 0;
  }
  ~Canvas() {
    if (rgn) TAP_Osd_Delete(rgn);
  }
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;
  unsigned Rgb(int x, int y) const {
    dword p = 0;
    TAP_Osd_GetPixel(rgn, (dword)x, (dword)y, &p);
    return p & 0xFFFFFF;
  }
};

// Pixels of the screenshot in [x0, x1) x [y0, y1) that differ from the canvas
// placed with its top left at (left, top).
int Differ(const Screenshot &s, const Canvas &c, int left, int top, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += s.Pixel(left + x, top + y) != c.Rgb(x, y);
  return n;
}

// Pixels that differ from the colour in a band of the screenshot.
int Ink(const Screenshot &s, int x0, int y0, int x1, int y1, unsigned ground) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += s.Pixel(x, y) != ground;
  return n;
}

// White pixels (the window's text colour) in a band of the screenshot.
int White(const Screenshot &s, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      unsigned p = s.Pixel(x, y);
      n += (p >> 16 & 0xFF) >= 0xF0 && (p >> 8 & 0xFF) >= 0xF0 && (p & 0xFF) >= 0xF0;
    }
  return n;
}

class ScreensRunTest : public E2eRun {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    PutBusybox();
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Fonts"));
    std::string cmd = std::string("'") + MKUFNT_PATH + "' --standard '" +
                      box.Host("/mnt/hd/ProgramFiles/Settings/Fonts") + "' > /dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    ASSERT_TRUE(FMUC_LoadFontFile("Calibri_14.ufnt", &windowFont));
  }
  // A line of the progress window or the quick menu as the plug-in draws it:
  // as stored, in the standard font of size 14, ending in dots at the limit.
  void PutWindowText(word rgn, int x, int y, int limit, const std::string &text) {
    FMUC_PutStringAA(rgn, (dword)x, (dword)y, (dword)limit, text.c_str(), 0xFFFFFFFF, 0, &windowFont,
                     FM_OVERFLOW_ELLIPSIS_END, FM_ALIGN_LEFT, 1.0f);
  }
  int WindowWidth(const std::string &text) { return (int)FMUC_GetStringWidth(text.c_str(), &windowFont); }
  UCFont windowFont = {};
  // Recordings of about 1 MB each under the given names, with their nav
  // files: the stripping tool is their only work. It is slowed down to two
  // seconds per progress step and the clock runs at the PC's speed, so the
  // first recording is still being stripped when the screenshots are taken.
  void PutRecordings(const std::vector<std::string> &names) {
    PutFile("/mnt/hd/ProgramFiles/Trimwell", ReadHostFile(std::string(MORVANTIDE_BIN_DIR) + "/Trimwell"));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Clipwright"));
    PutSettings("[Morvantide]\r\nTrimwellEnabled=2\r\n");
    setenv("TRIMWELL_PACE_MS", "2000", 1);
    std::string stream = FfStream("screens-sd",
                                  "-f lavfi -i testsrc2=size=352x288:rate=25:duration=4 -c:v mpeg2video "
                                  "-b:v 2M -g 12 -bf 2",
                                  188);
    ASSERT_FALSE(stream.empty());
    std::string data = ReadHostFile(stream), header = FfmpegStreamHeader();
    for (const std::string &n : names) {
      PutFile("/mnt/hd/DataFiles/" + n, data);
      PutFile("/mnt/hd/DataFiles/" + n + ".inf", header);
      PutFile("/mnt/hd/DataFiles/" + n + ".nav", std::string(32 * 100, '\x01'));
    }
  }
  void TearDown() override {
    unsetenv("TRIMWELL_PACE_MS");
    FMUC_FreeFontFile(&windowFont);
  }
  // The process list's lines as the file list shows them.
  std::vector<std::string> ListLines() const {
    std::vector<std::string> lines;
    std::string text = box.ReadFile(kList);
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    return lines;
  }
};

// The progress window while the first recording is worked on: its number and
// its name, cut after 49 characters, drawn as stored.
TEST_F(ScreensRunTest, ProgressWindowNamesTheRecordingWhole) {
  PutLanguageFile();
  struct Case {
    const char *name;
    const char *shot;
    std::string file;
    std::string shown;  // line 2
  };
  const Case kCases[] = {
      {"68 characters with umlauts: the first 49", "long-name.png",
       "Die Sch\xC3\xB6ne und das Biest, ein M\xC3\xA4rchenfilm f\xC3\xBCr die ganze Familie.rec",
       "Die Sch\xC3\xB6ne und das Biest, ein M\xC3\xA4rchenfilm f\xC3\xBCr die"},
      {"42 characters in 50 bytes: all of them", "two-byte-name.png",
       "\xC3\x96" "de \xC3\x84" "cker, \xC3\xBC" "ble \xC3\x96" "fen, \xC3\x84rger \xC3\xBC" "ber \xC3\x96"
       "d-\xC3\x96l.rec",
       "\xC3\x96" "de \xC3\x84" "cker, \xC3\xBC" "ble \xC3\x96" "fen, \xC3\x84rger \xC3\xBC" "ber \xC3\x96"
       "d-\xC3\x96l.rec"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd/DataFiles")));
    PutRecordings({c.file});
    // Stopped, and the end message closed at once.
    ASSERT_EQ(Run(std::string("1.5 screenshot ") + c.shot + "\n2 stop 0\n2.2 key 0x10017\n", {"--speed", "1"}), 0)
        << runOutput;
    Screenshot shot = Shot(c.shot);
    Canvas want(OSD_W, OSD_H);
    TAP_Osd_PutGd(want.rgn, 0, 0, &_OSD_back_Gd, false);
    PutWindowText(want.rgn, OSD_TEXT_X, OSD_LINE1_Y, OSD_CLIP_X, "File 1 of 1 (stripping)");
    PutWindowText(want.rgn, OSD_TEXT_X, OSD_LINE2_Y, OSD_CLIP_X, c.shown);
    EXPECT_GT(White(shot, kWinX + OSD_TEXT_X, kWinY + OSD_LINE2_Y, kWinX + OSD_CLIP_X, kWinY + OSD_LINE2_Y + 14),
              100);
    // Above the bar, which shows the tool's progress.
    EXPECT_EQ(Differ(shot, want, kWinX, kWinY, 0, 0, OSD_W, OSD_BAR_Y), 0);
  }
}

// The file list shows each line as the process list holds it, drawn by the
// menus' Unicode fonts; its Exit hint carries the key's label.
TEST_F(ScreensRunTest, FileListShowsNamesAsStored) {
  PutLanguageFile();
  PutRecordings({"\xC3\x9E\xC3\xB3r og Sigr\xC3\xBAn \xE2\x80\x93 \xC5\x81\xC3\xB3\x64\xC5\xBA, 5 \xE2\x82\xAC.rec",
                 "Die Sch\xC3\xB6ne und das Biest \xE2\x80\x93 Ein M\xC3\xA4rchenfilm.rec",
                 "\xC3\x96l \xE2\x80\x9E" "aus der Ferne\xE2\x80\x9C.rec"});
  // Quick menu, its line 4, a shot; the selection one down, a shot; stop.
  ASSERT_EQ(Run("1 key 0x1001C\n1.2 key 0x10004\n1.5 screenshot list.png\n2 key 0x1001D\n"
                "2.5 screenshot down.png\n3 stop 0\n3.2 key 0x10017\n",
                {"--speed", "1"}),
            0)
      << runOutput;
  std::vector<std::string> lines = ListLines();
  ASSERT_EQ(lines.size(), 3u);

  UCFont font;
  ASSERT_TRUE(FMUC_LoadFontFile("Calibri_14.ufnt", &font));
  const unsigned area = 0x1E1E1E;
  struct Shot_ {
    const char *file;
    int selected;
  };
  for (const Shot_ &s : {Shot_{"list.png", 0}, Shot_{"down.png", 1}}) {
    SCOPED_TRACE(s.file);
    Screenshot shot = Shot(s.file);
    for (int i = 0; i < 3; i++) {
      if (i == s.selected) continue;  // drawn over the selection bar
      SCOPED_TRACE(lines[(size_t)i]);
      Canvas want(720, 576);
      TAP_Osd_FillBox(want.rgn, 0, 0, 720, 576, 0xFF000000 | area);
      const int y = 99 + 37 * i;
      FMUC_PutStringAA(want.rgn, 101, (dword)(y + 2), 645, lines[(size_t)i].c_str(), 0xFFFFFFFF, 0, &font, 1, 0,
                       1.0f);
      EXPECT_GT(Ink(shot, 101, y, 645, y + 27, area), 200);
      EXPECT_EQ(Differ(shot, want, 0, 0, 101, y, 645, y + 27), 0);
    }
  }
  FMUC_FreeFontFile(&font);

  // The Exit key's icon whole at (55, 487), its label light on the cap.
  Screenshot list = Shot("list.png");
  const TYPE_GrData &exitGd = OSDMenuButtonGd[16];
  Canvas icon(exitGd.width, exitGd.height);
  TAP_Osd_PutGd(icon.rgn, 0, 0, &exitGd, false);
  EXPECT_EQ(Differ(list, icon, 55, 487, 0, 0, exitGd.width, exitGd.height), 0);
  EXPECT_GE(White(list, 56, 488, 55 + exitGd.width - 1, 487 + exitGd.height - 1), 30);
}

// The notice before an auto-descramble window, ended by a stop or closed
// with Exit: the box goes, the end message stands alone for its three
// seconds, and the run gives the screen back. While the box is up, keys other
// than Exit go on to the firmware.
TEST_F(ScreensRunTest, NoticeClosedByAStopOrExit) {
  PutLanguageFile();
  PutSettings("Quorrel=1\r\nAutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n");
  std::string models = std::string(MORVANTIDE_BIN_DIR) + "/mkmodellist '" +
                       box.Host("/mnt/hd/ProgramFiles/Settings/FirmwareTMS.dat") +
                       "' --model '22010:5:4:rec:Test Sat 1'";
  ASSERT_EQ(system(models.c_str()), 0) << models;
  struct Case {
    const char *name, *request, *after;
    std::vector<long long> consumed;
  };
  const Case kCases[] = {
      {"stop", "1.5 stop 0\n", "after-stop.png", {}},
      {"Exit", "1.5 key 0x10017\n", "after-exit.png", {0x10017}},
  };
  Canvas bg(_InfoBox_Gd.width, _InfoBox_Gd.height);
  TAP_Osd_PutGd(bg.rgn, 0, 0, &_InfoBox_Gd, false);
  const int bx = (720 - bg.w) / 2, by = (576 - bg.h) / 2;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(std::string("1 screenshot box.png\n1.2 key 0x10030\n") + c.request + "2 screenshot " + c.after +
                      "\n",
                  {"--autodecrypt", "2026-12-22 10:03,60", "--uptime", "3600"}),
              0)
        << runOutput;
    // The box's frame, then none of it.
    Screenshot before = Shot("box.png"), after = Shot(c.after);
    EXPECT_EQ(Differ(before, bg, bx, by, 0, 0, bg.w, 2), 0);
    EXPECT_EQ(Ink(after, bx, by, bx + bg.w, by + bg.h, 0x000000), 0);
    // The end message in the window.
    EXPECT_GT(White(after, kWinX + OSD_TEXT_X, kWinY + OSD_LINE2_Y, kWinX + OSD_CLIP_X, kWinY + OSD_LINE2_Y + 14),
              20);
    EXPECT_EQ(Keys(true), c.consumed);
    EXPECT_EQ(Keys(false), (std::vector<long long>{0x10030}));
    EXPECT_GE(std::stod(Report("simulated_seconds")), 4.4);
    EXPECT_LE(std::stod(Report("simulated_seconds")), 4.7);
    EXPECT_EQ(Report("regions"), "0");
    EXPECT_EQ(Report("exit_normal_level"), "0");
  }
}

// Opened during the countdown, the quick menu no longer stops the bar: it
// goes on filling, and the receiver is switched off when it is full.
TEST_F(ScreensRunTest, CountdownGoesOnUnderTheQuickMenu) {
  PutLanguageFile();
  // Switch-off on, menu closed, stop: the countdown from 1.5 s; the menu again at 2 s.
  ASSERT_EQ(Run("0.5 key 0x1001C\n0.7 key 0x10001\n1 key 0x10017\n1.5 stop 0\n2 key 0x1001C\n"
                "5 screenshot five.png\n8 screenshot eight.png\n"),
            0)
      << runOutput;
  EXPECT_EQ(Report(kRepShutdown), "true");
  Canvas menuBg(MENU_W, MENU_H);
  TAP_Osd_PutGd(menuBg.rgn, 0, 0, &_Menu_back_Gd, false);
  struct Mark {
    const char *file;
    int percent;  // of the ten seconds gone
  };
  for (const Mark &m : {Mark{"five.png", 35}, Mark{"eight.png", 65}}) {
    SCOPED_TRACE(m.file);
    Screenshot shot = Shot(m.file);
    int width = 0;
    while (width < OSD_BAR_W && shot.Pixel(kWinX + OSD_BAR_X + width, kWinY + OSD_BAR_Y + 2) == 0xFF0000) width++;
    EXPECT_NEAR(width, OSD_BAR_W * m.percent / 100, 5);
    // The menu is open under the window (its frame row).
    EXPECT_EQ(Differ(shot, menuBg, kWinX, kWinY + OSD_H, 0, MENU_H - 1, MENU_W, MENU_H), 0);
  }
  EXPECT_GE(std::stod(Report("simulated_seconds")), 11.4);
  EXPECT_LE(std::stod(Report("simulated_seconds")), 12.0);
}

// The file list opened over the end message: once it is closed, the end
// message comes back for its three seconds and the run ends by itself.
TEST_F(ScreensRunTest, FileListAtTheEndLetsTheRunFinish) {
  PutLanguageFile();
  ASSERT_EQ(Run("1 key 0x1001C\n1.5 key 0x10004\n2 screenshot list.png\n2.5 key 0x10017\n3 screenshot back.png\n",
                {"--max-seconds", "30"}),
            0)
      << runOutput;
  EXPECT_EQ(Report(kRepTapExit), "true");
  EXPECT_EQ(Keys(true), (std::vector<long long>{0x1001C, 0x10004, 0x10017}));
  EXPECT_GE(std::stod(Report("simulated_seconds")), 5.4);
  EXPECT_LE(std::stod(Report("simulated_seconds")), 5.7);
  Screenshot back = Shot("back.png");
  Canvas bg(OSD_W, OSD_H);
  TAP_Osd_PutGd(bg.rgn, 0, 0, &_OSD_back_Gd, false);
  EXPECT_EQ(Differ(back, bg, kWinX, kWinY, 0, 0, OSD_W, 2), 0);
  Canvas end(OSD_W, OSD_H);
  TAP_Osd_PutGd(end.rgn, 0, 0, &_OSD_back_Gd, false);
  PutWindowText(end.rgn, OSD_TEXT_X, OSD_LINE2_Y, OSD_CLIP_X, kE2eTexts[LANG_END_DONE]);
  EXPECT_EQ(Differ(back, end, kWinX, kWinY, 0, 0, OSD_W, OSD_H), 0);
  // Nothing of the list is left around the window.
  EXPECT_EQ(Ink(back, 0, 200, 720, 576, 0x000000), 0);
}

// The shipped texts in German on screen: the notice's two lines and the
// quick menu's captions and values whole, as drawn here without a limit.
TEST_F(ScreensRunTest, ShippedGermanTextsShowWhole) {
  std::string shipped = ReadHostFile(kShippedLanguage);
  ASSERT_FALSE(shipped.empty()) << kShippedLanguage;
  // The plug-in and this process read the same texts, in German (menu language 2).
  PutFile("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.lng", shipped);
  SimSetOsdLanguage(2);
  ASSERT_NE(LangLoadStrings("Morvantide.lng", 42, 0, "Morvantide"), 0u);
  auto Text = [](int n) { return std::string(LangGetString((dword)n)); };

  // The quick menu at the end of a run.
  ASSERT_EQ(Run("0.5 key 0x1001C\n1 screenshot menu.png\n1.5 key 0x10017\n2 key 0x10017\n",
                {"--language", "2"}),
            0)
      << runOutput;
  {
    Screenshot shot = Shot("menu.png");
    Canvas want(MENU_W, MENU_H);
    TAP_Osd_PutGd(want.rgn, 0, 0, &_Menu_back_Gd, false);
    int column = 0;
    for (int j = 0; j < 4; j++) {
      std::string caption = std::to_string(j + 1) + ": " + Text(29 + j) + " ";
      column = std::max(column, WindowWidth(caption));
    }
    for (int j = 0; j < 4; j++) {
      std::string caption = std::to_string(j + 1) + ": " + Text(29 + j);
      const int y = MENU_LINE_Y + MENU_LINE_STEP * j;
      ASSERT_LT(OSD_TEXT_X + WindowWidth(caption), OSD_CLIP_X) << caption;
      PutWindowText(want.rgn, OSD_TEXT_X, y, MENU_W - 1, caption);
      if (j < 2) {
        std::string value = "= " + Text(2);
        ASSERT_LT(OSD_TEXT_X + column + WindowWidth(value), OSD_CLIP_X);
        PutWindowText(want.rgn, OSD_TEXT_X + column, y, MENU_W - 1, value);
      }
    }
    EXPECT_EQ(Differ(shot, want, kWinX, kWinY + OSD_H, 0, 0, MENU_W, MENU_H), 0);
  }

  // The notice before an auto-descramble window.
  PutSettings("Quorrel=1\r\nAutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n");
  std::string models = std::string(MORVANTIDE_BIN_DIR) + "/mkmodellist '" +
                       box.Host("/mnt/hd/ProgramFiles/Settings/FirmwareTMS.dat") +
                       "' --model '22010:5:4:rec:Test Sat 1'";
  ASSERT_EQ(system(models.c_str()), 0) << models;
  ASSERT_EQ(Run("1 screenshot box.png\n",
                {"--language", "2", "--autodecrypt", "2026-12-22 10:03,60", "--uptime", "3600"}),
            0)
      << runOutput;
  {
    Screenshot shot = Shot("box.png");
    OSDMenuLoadStdFonts();
    Canvas bg(_InfoBox_Gd.width, _InfoBox_Gd.height), want(_InfoBox_Gd.width, _InfoBox_Gd.height);
    TAP_Osd_PutGd(bg.rgn, 0, 0, &_InfoBox_Gd, false);
    TAP_Osd_PutGd(want.rgn, 0, 0, &_InfoBox_Gd, false);
    // Overflow mode 3 draws a text whole or not at all.
    OSDMenuPutS(want.rgn, 0, 10, (dword)want.w, "Morvantide", 0xFFE89211, 0, 14, 3, ALIGN_CENTER);
    std::string text = Text(25);
    size_t br = text.find('\n');
    ASSERT_NE(br, std::string::npos) << "two lines";
    const std::string lines[2] = {text.substr(0, br), text.substr(br + 1)};
    for (int k = 0; k < 2; k++)
      OSDMenuPutS(want.rgn, 0, (dword)(89 + 20 * k), (dword)want.w, lines[k].c_str(), 0xFFC0C0C0, 0, 14, 3,
                  ALIGN_CENTER);
    OSDMenuFreeStdFonts();
    const int bx = (720 - want.w) / 2, by = (576 - want.h) / 2;
    EXPECT_GT(Differ(shot, bg, bx, by, 10, 80, want.w - 10, 130), 200);
    EXPECT_EQ(Differ(shot, want, bx, by, 0, 0, want.w, want.h), 0);
  }
  LangUnloadStrings();
}

}  // namespace
