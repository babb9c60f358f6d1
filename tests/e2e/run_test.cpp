// Whole runs of the plug-in inside boxsim: start-up and its failures, a run to
// the end, the info key, the quick menu with switch-off and its cancellation,
// stop requests and terminate messages, and the window as it appears on screen.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "osd/OSD.h"
#include "platform/tap.h"
#include "sim/host.h"
#include "tests/e2e/e2e_run.h"

static const char kIni[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.ini";
static const char kLastLine[] = "-------------------------------";
static const int kWinX = 50, kWinY = 50;  // the window's default position

// The two background graphics, unpacked in this process, to tell the window
// and the menu apart from the screen behind them.
struct Backgrounds {
  std::vector<dword> osd, menu;
};
static Backgrounds Unpack() {
  Backgrounds b;
  struct {
    const TYPE_GrData *gd;
    int w, h;
    std::vector<dword> *out;
  } kImages[] = {{&_OSD_back_Gd, OSD_W, OSD_H, &b.osd}, {&_Menu_back_Gd, MENU_W, MENU_H, &b.menu}};
  for (auto &img : kImages) {
    int rgn = TAP_Osd_Create(0, 0, (dword)img.w, (dword)img.h, 0, OSD_FLAG_MEMRGN);
    EXPECT_GT(rgn, 0);
    TAP_Osd_PutGd((word)rgn, 0, 0, img.gd, false);
    img.out->resize((size_t)(img.w * img.h));
    for (int y = 0; y < img.h; y++)
      for (int x = 0; x < img.w; x++) {
        dword p = 0;
        TAP_Osd_GetPixel((word)rgn, (dword)x, (dword)y, &p);
        (*img.out)[(size_t)(y * img.w + x)] = p & 0xFFFFFF;
      }
    TAP_Osd_Delete((word)rgn);
  }
  return b;
}

// Pixels of the text colour (white, anti-aliasing aside) in a band of the screen.
static int WhitePixels(const Screenshot &s, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      unsigned p = s.Pixel(x, y);
      if ((p >> 16 & 0xFF) >= 0xF0 && (p >> 8 & 0xFF) >= 0xF0 && (p & 0xFF) >= 0xF0) n++;
    }
  return n;
}

// True when the screen shows the graphic bg at left, top at the sample points,
// which lie on its border and in its corners where no text is drawn.
static bool Shows(const Screenshot &s, const std::vector<dword> &bg, int w, int h, int left,
                  int top) {
  const int kPoints[][2] = {{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}, {w / 2, 1}, {5, h / 2}};
  for (const auto &pt : kPoints)
    if (s.Pixel(left + pt[0], top + pt[1]) != bg[(size_t)(pt[1] * w + pt[0])]) return false;
  return true;
}

class RunTest : public E2eRun {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    PutLanguageFile();
    PutBusybox();
  }
};

// ---------------------------------------------------------------- a whole run

TEST_F(RunTest, NormalRunEndsWithTheCrashCheckEntry) {
  PutSettings("StateDebug=1\r\n");
  // A model list that names the box's model.
  std::string models = std::string(MORVANTIDE_BIN_DIR) + "/mkmodellist '" +
                       box.Host("/mnt/hd/ProgramFiles/Settings/FirmwareTMS.dat") +
                       "' --model '0x5A77:5:4:rec:Test Sat 77'";
  ASSERT_EQ(system(models.c_str()), 0) << models;
  EXPECT_EQ(Run("", {"--sysid", "23159", "--version", "0x12ab"}), 0) << runOutput;
  EXPECT_EQ(Report(kRepTapMain), "1");
  EXPECT_EQ(Report(kRepTapExit), "true");
  EXPECT_EQ(Report(kRepShutdown), "false");

  std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "Launching Morvantide V7.1");
  EXPECT_EQ(log[1], "SysID=23159(Test Sat 77), Firmware=0x12ab");
  EXPECT_EQ(log.back(), kLastLine);
  ExpectLogInOrder({"STATE_Init", "STATE_RCN", "STATE_BuildFileList", "STATE_MvtInit",
                    "STATE_MvtDone", "STATE_Cleanup", "STATE_Exit", kLastLine});

  // Stamps in the box's local time; the end message stays three seconds.
  std::vector<std::string> stamps = LogStamps();
  for (const std::string &s : stamps) {
    EXPECT_TRUE(s.size() == 19 && s.compare(0, 17, "2026-12-22 10:00:") == 0 && s[17] >= '0' &&
                s[17] <= '5' && isdigit((unsigned char)s[18]))
        << s;
  }
  EXPECT_GE(stamps.back(), "2026-12-22 10:00:03");

  // Every line went to the console too, with the program's name.
  // The console shows each piece as its own message: stamp, name, text.
  std::string console = Console();
  EXPECT_NE(console.find("Morvantide: \nLaunching Morvantide V7.1\n"), std::string::npos) << console;
  EXPECT_NE(console.find(std::string("Morvantide: \n") + kLastLine + "\n"), std::string::npos);

  EXPECT_NE(box.ReadFile("/mnt/hd/ProgramFiles/Settings/CrashCheck.ini").find("Morvantide=0"),
            std::string::npos);
  // busybox made executable and linked as find.
  struct stat st;
  ASSERT_EQ(stat(box.Host("/mnt/hd/ProgramFiles/busybox").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat(box.Host("/bin/find").c_str(), &st), 0) << "the link leads to busybox";
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(RunTest, FirstStartWritesTheCompleteDefaultSettings) {
  ASSERT_FALSE(box.Exists(kIni));
  EXPECT_EQ(Run(""), 0) << runOutput;
  // The saved keys in their order, with their defaults; the unsaved ones
  // (KeepOrigin, StateDebug, KeepOrigNav, Trimwell..., FixFileNames) are absent.
  static const char *const kDefaults[] = {
      "OsdX=50",          "OsdY=50",
      "BarColor=ffffff00", "TextColor=ffffffff",
      "Transparency=255", "InfoKey=65559",
      "Quorrel=0",        "AutoDescrambleTimeStart=0100",
      "AutoDescrambleTimeEnd=0500", "IgnoreCryptedPacketsStartms=3000",
      "IgnoreCryptedPacketsms=500", "RemoveOrphanedFiles=0",
      "ScanOnlyTopDir=0", "ADFCEnabled=0",
      "ADFCMaxTries=3",   "ADFCMaxTimeDiff=60",
      "ADTimerModeAuto=0",
  };
  std::string ini = box.ReadFile(kIni);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < ini.size()) {
    size_t end = ini.find('\n', pos);
    if (end == std::string::npos) end = ini.size();
    std::string line = ini.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    pos = end + 1;
  }
  EXPECT_EQ(lines, std::vector<std::string>(std::begin(kDefaults), std::end(kDefaults))) << ini;
}

// ---------------------------------------------------------------- start-up failures

TEST_F(E2eRun, StartupFailuresUnloadWithTheirLogLine) {
  struct Case {
    const char *name;
    bool busybox, language;
    const char *last;
    bool settingsWritten;
  };
  static const Case kCases[] = {
      {"missing busybox", false, true, "busybox is missing!", true},
      {"missing language file", true, false, "Language file is missing!", false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd/ProgramFiles")));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings"));
    if (c.busybox) PutBusybox();
    if (c.language) PutLanguageFile();
    Run("");
    EXPECT_EQ(Report(kRepTapMain), "0") << runOutput;
    EXPECT_NE(Report(kRepTapExit), "true");
    std::vector<std::string> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Launching Morvantide V7.1");
    EXPECT_EQ(log.back(), c.last);
    EXPECT_EQ(box.Exists(kIni), c.settingsWritten);
  }
}

// ---------------------------------------------------------------- the window and the info key

TEST_F(RunTest, EarlyStartKeepsTheWindowClosedUntilTheInfoKey) {
  PutSettings("StateDebug=1\r\n");
  // Without a key the run ends at once: the end message is never shown.
  EXPECT_EQ(Run("", {"--uptime", "30"}), 0) << runOutput;
  std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[2], "OSD will be suppressed");
  EXPECT_EQ(LogStamps().back(), "2026-12-22 10:00:00");

  // The info key (third step: the window's image is drawn) opens it, and from
  // then on the run shows its messages.
  Backgrounds bg = Unpack();
  EXPECT_EQ(Run("0.03 key 0x10017\n1 screenshot early.png\n2.5 key 0x10017\n", {"--uptime", "30"}), 0)
      << runOutput;
  EXPECT_TRUE(Shows(Shot("early.png"), bg.osd, OSD_W, OSD_H, kWinX, kWinY));
  EXPECT_EQ(Keys(true), (std::vector<long long>{0x10017}));
  EXPECT_GE(LogStamps().back(), "2026-12-22 10:00:02");
}

TEST_F(RunTest, InfoKeyRules) {
  struct Case {
    const char *name;
    std::vector<std::string> options;
    const char *script;
    bool windowAtOneSecond;
    std::vector<long long> consumed, passed;
  };
  // Early starts, so that only keys open the window; in a firmware menu
  // neither the key nor the run itself opens it. The first key comes at the
  // third step, once the run has drawn the window's image (a window without
  // an image cannot open).
  const Case kCases[] = {
      {"normal viewing: opens, then closes and passes on",
       {"--uptime", "30"},
       "0.03 key 0x10017\n1 screenshot shot.png\n1.5 key 0x10017\n",
       true,
       {0x10017},
       {0x10017}},
      {"firmware menu: passed on, nothing opens",
       {"--state", "2/0"},
       "0 key 0x10017\n",
       false,
       {},
       {0x10017}},
      {"flagged keys are never consumed",
       {"--uptime", "30"},
       "0.03 key 0x10017\n0.5 key 0x01010017\n0.6 key 0x0201001C\n1 screenshot shot.png\n"
       "1.5 key 0x10017\n",
       true,
       {0x10017},
       {0x01010017, 0x0201001C, 0x10017}},
  };
  Backgrounds bg = Unpack();
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.script, c.options), 0) << runOutput;
    EXPECT_EQ(Keys(true), c.consumed);
    EXPECT_EQ(Keys(false), c.passed);
    if (c.windowAtOneSecond) {
      Screenshot shot = Shot("shot.png");
      EXPECT_TRUE(Shows(shot, bg.osd, OSD_W, OSD_H, kWinX, kWinY));
      EXPECT_FALSE(Shows(shot, bg.menu, MENU_W, MENU_H, kWinX, kWinY + OSD_H));
      EXPECT_GE(LogStamps().back(), "2026-12-22 10:00:01");
    } else {
      // No window ever kept the run waiting.
      EXPECT_EQ(LogStamps().back(), "2026-12-22 10:00:00");
    }
    EXPECT_EQ(LogLines().back(), kLastLine);
  }
}

// ---------------------------------------------------------------- quick menu and switch-off

TEST_F(RunTest, QuickMenuStopNowAndSwitchOff) {
  PutSettings("StateDebug=1\r\n");
  struct Case {
    const char *name;
    const char *script;
    std::vector<std::string> order;
    bool shutdown;
    bool shuttingDownLine;
  };
  // The run shows its window by itself; 0x1001C opens the menu under it and
  // keeps it open, 1 toggles the switch-off, 3 stops, the stop event sends the
  // run to its clean-up once more.
  const Case kCases[] = {
      {"stop now",
       "0.5 key 0x1001C\n1 key 0x10001\n1.5 key 0x10003\n",
       {"Stopped by user", "STATE_Cleanup", "STATE_Exit", kLastLine},
       false,
       false},
      {"switch-off after the countdown",
       "0.5 key 0x1001C\n1 key 0x10001\n1.5 stop 0\n",
       {"Shutdown request from user or firmware. Terminating", "STATE_Cleanup",
        "STATE_WaitShutdown", "Shutting down", "STATE_Exit", kLastLine},
       true,
       true},
      {"info key in the countdown, menu open: clean-up again",
       "0.5 key 0x1001C\n1 key 0x10001\n1.5 stop 0\n5 key 0x10017\n",
       {"STATE_WaitShutdown", "STATE_Cleanup", "STATE_Exit", kLastLine},
       false,
       false},
      {"info key in the countdown, window only: straight to the end",
       "0.5 key 0x1001C\n1 key 0x10001\n1.5 key 0x10017\n2 stop 0\n5 key 0x10017\n",
       {"STATE_WaitShutdown", "STATE_Exit", kLastLine},
       false,
       false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.script), 0) << runOutput;
    EXPECT_EQ(Report(kRepTapExit), "true");
    ExpectLogInOrder(c.order);
    EXPECT_EQ(LogLines().back(), kLastLine);
    EXPECT_EQ(Report(kRepShutdown), c.shutdown ? "true" : "false");
    std::vector<std::pair<long long, long long>> shutdown;
    if (c.shutdown) shutdown.push_back({0xEF00, 0});
    EXPECT_EQ(DeviceEvents(), shutdown);
    std::vector<std::string> log = LogLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Shutting down"), c.shuttingDownLine ? 1 : 0);
    // Every key went to the plug-in's menu and window, none to the firmware.
    EXPECT_TRUE(Keys(false).empty());
  }
}

// ---------------------------------------------------------------- termination requests

TEST_F(RunTest, StopAndTerminateRequests) {
  PutSettings("StateDebug=1\r\n");
  struct Case {
    const char *name;
    const char *request;
    bool ends;
    const char *line;  // logged when the request is taken
    int tapcomStatus;  // what the message record says afterwards; -1: no message
  };
  // Status of a message record: 3 refused, 4 finished.
  static const Case kCases[] = {
      {"stop 0", "stop 0", true, "Shutdown request from user or firmware. Terminating", -1},
      {"stop 1", "stop 1", true, "Shutdown request from user or firmware. Terminating", -1},
      {"stop 2 is ignored", "stop 2", false, nullptr, -1},
      {"terminate message", "tapcom 0", true, "Shutdown request via TAPCOM. Terminating", 4},
      {"another service is refused", "tapcom 7", false, nullptr, 3},
  };
  static const char *const kTaken[] = {"Shutdown request from user or firmware. Terminating",
                                       "Shutdown request via TAPCOM. Terminating"};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // The open quick menu keeps the run waiting until something ends it.
    std::string script = std::string("0.5 key 0x1001C\n1 ") + c.request + "\n9 quit\n";
    Run(script);
    EXPECT_EQ(Report(kRepTapExit), c.ends ? "true" : "false") << runOutput;
    std::vector<std::string> log = LogLines();
    for (const char *taken : kTaken) {
      bool expected = c.line && std::string(c.line) == taken;
      EXPECT_EQ(std::count(log.begin(), log.end(), taken), expected ? 1 : 0) << taken;
    }
    if (c.ends) {
      ExpectLogInOrder({c.line, "STATE_Cleanup", "STATE_Exit", kLastLine});
    } else {
      EXPECT_NE(log.back(), kLastLine);
    }
    if (c.tapcomStatus >= 0) {
      EXPECT_EQ(ReportNumber(Report("tapcom.0.status")), c.tapcomStatus);
      if (c.tapcomStatus == 4) {
        EXPECT_EQ(ReportNumber(Report("tapcom.0.return_value")), 0);
      }
    }
  }
}

// ---------------------------------------------------------------- on screen

TEST_F(RunTest, ProgressWindowAndQuickMenuOnScreen) {
  // The run shows "All done" by itself; then the menu, switch-off on, and the
  // stop that starts the ten-second countdown with its red bar.
  const char kScript[] =
      "0.5 screenshot progress.png\n"
      "1 key 0x1001C\n"
      "1.5 screenshot quickmenu.png\n"
      "2 key 0x10001\n"
      "2.5 screenshot switchoff.png\n"
      "3 stop 0\n"
      "7 screenshot countdown.png\n";
  ASSERT_EQ(Run(kScript), 0) << runOutput;
  Backgrounds bg = Unpack();
  const int line1 = kWinY + OSD_LINE1_Y, line2 = kWinY + OSD_LINE2_Y, bar = kWinY + OSD_BAR_Y;
  const int textLeft = kWinX + OSD_TEXT_X, clip = kWinX + OSD_CLIP_X;

  // The end message: line 2 only, no bar, no menu.
  Screenshot progress = Shot("progress.png");
  EXPECT_TRUE(Shows(progress, bg.osd, OSD_W, OSD_H, kWinX, kWinY));
  EXPECT_EQ(WhitePixels(progress, textLeft, line1, clip, line1 + 13), 0);
  EXPECT_GT(WhitePixels(progress, textLeft, line2, clip, line2 + 14), 20);
  EXPECT_EQ(WhitePixels(progress, kWinX, kWinY + OSD_H, kWinX + MENU_W, kWinY + OSD_H + MENU_H), 0);
  for (int x = 0; x < OSD_BAR_W; x += 23) {
    EXPECT_EQ(progress.Pixel(kWinX + OSD_BAR_X + x, bar + 2),
              bg.osd[(size_t)((OSD_BAR_Y + 2) * OSD_W + OSD_BAR_X + x)]);
  }

  // The menu: four numbered lines; the two switches carry a value in a
  // column right of the widest caption, the other two none.
  Screenshot menu = Shot("quickmenu.png");
  const int menuTop = kWinY + OSD_H;
  EXPECT_TRUE(Shows(menu, bg.menu, MENU_W, MENU_H, kWinX, menuTop));
  int column = 0;
  for (int j = 0; j < 4; j++) {
    std::string caption = std::to_string(j + 1) + ": " + kE2eTexts[LANG_MENU_SWITCH_OFF + j] + " ";
    column = std::max(column, TAP_Osd_GetW(caption.c_str(), 0, 0));
  }
  ASSERT_GT(column, 0);
  for (int j = 0; j < 4; j++) {
    SCOPED_TRACE(j);
    int y = menuTop + MENU_LINE_Y + MENU_LINE_STEP * j;
    int captionEnd = textLeft + column;
    EXPECT_GT(WhitePixels(menu, textLeft, y, captionEnd, y + MENU_LINE_STEP), 20);
    int values = WhitePixels(menu, captionEnd, y, clip, y + MENU_LINE_STEP);
    if (j < 2) {
      EXPECT_GT(values, 5);
    } else {
      EXPECT_EQ(values, 0);
    }
  }
  // Switch-off on: only the first value changes ("off" becomes "on").
  Screenshot on = Shot("switchoff.png");
  auto Differs = [&](int j, int x0, int x1) {
    int y = menuTop + MENU_LINE_Y + MENU_LINE_STEP * j;
    for (int yy = y; yy < y + MENU_LINE_STEP; yy++)
      for (int x = x0; x < x1; x++)
        if (on.Pixel(x, yy) != menu.Pixel(x, yy)) return true;
    return false;
  };
  EXPECT_FALSE(Differs(0, textLeft, textLeft + column));
  EXPECT_TRUE(Differs(0, textLeft + column, clip));
  EXPECT_FALSE(Differs(1, textLeft, clip));

  // The countdown bar: 368 x percent / 100 pixels of red, the percentage
  // being the part of the ten seconds gone (stop at 3 s, shot at 7 s: 40, give
  // or take the step the stop arrives in).
  Screenshot countdown = Shot("countdown.png");
  int width = 0;
  while (width < OSD_BAR_W && countdown.Pixel(kWinX + OSD_BAR_X + width, bar + 2) == 0xFF0000)
    width++;
  bool onTheScale = false;
  for (int p = 39; p <= 41; p++) onTheScale |= width == OSD_BAR_W * p / 100;
  EXPECT_TRUE(onTheScale) << "bar " << width << " pixels";
  for (int y = bar; y < bar + OSD_BAR_H; y++) {
    EXPECT_EQ(countdown.Pixel(kWinX + OSD_BAR_X, y), 0xFF0000u);
    EXPECT_EQ(countdown.Pixel(kWinX + OSD_BAR_X + width - 1, y), 0xFF0000u);
    EXPECT_EQ(countdown.Pixel(kWinX + OSD_BAR_X + width, y),
              bg.osd[(size_t)((y - kWinY) * OSD_W + OSD_BAR_X + width)]);
  }
  EXPECT_GT(WhitePixels(countdown, textLeft, line2, clip, line2 + 14), 20);
  EXPECT_EQ(DeviceEvents(), (std::vector<std::pair<long long, long long>>{{0xEF00, 0}}));
}
