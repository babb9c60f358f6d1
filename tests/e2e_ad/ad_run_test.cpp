// Whole runs of the plug-in in boxsim with recordings waiting in the
// AutoDescramble folder: the firmware's schedule (mode 1) or the Caskwarden
// timer and its settings file (mode 2) as the receiver holds them at the end.
#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "lib/firmware/firmware.h"
#include "tests/ad/adtest.h"
#include "tests/e2e/e2e_run.h"
#include "tests/firmware/modellist.h"

namespace {

const char kAD[] = "/mnt/hd/DataFiles/AutoDescramble/";
const char kCaskIni[] = "/mnt/hd/ProgramFiles/Settings/Caskwarden/Caskwarden.ini";

// TF time of a local calendar time, by the C library's calendar.
dword TF(int y, int mo, int d, int h, int mi) {
  struct tm tm = {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  int64_t days = (int64_t)timegm(&tm) / 86400;
  return (dword)(days + 40587) << 16 | (dword)h << 8 | (dword)mi;
}

class ADRunTest : public E2eRun {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    PutLanguageFile();
    PutBusybox();
    std::vector<byte> list = MakeModelList({{22010, "Test Sat 1", ST_TMSS, 4, 0}});
    PutFile(kModelListSettings, std::string(list.begin(), list.end()));
    // Two recordings that are still encrypted, recorded the day before.
    PutRecording("Krimi.rec", TF(2026, 12, 21, 21, 0), 50);
    PutRecording("Doku.rec", TF(2026, 12, 21, 19, 30), 30);
  }
  void PutRecording(const std::string &name, dword start, word minutes) {
    PutFile(kAD + name, std::string(188 * 8, '\x47'));
    PutFile(kAD + name + ".inf", AdTestHeader(start, minutes));
  }
  long long N(const std::string &key) const { return ReportNumber(Report(key)); }
};

TEST_F(ADRunTest, FirmwareScheduleAroundATimer) {
  PutSettings("Quorrel=1\r\nAutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n");
  // At 10:00 today's window is gone; tomorrow 02:00-02:30 is taken with padding.
  ASSERT_EQ(0, Run("", {"--timer", "2026-12-23 02:00,30,Nachtfilm", "--padding", "5,5"})) << runOutput;
  EXPECT_EQ("true", Report("autodecrypt.planned"));
  EXPECT_EQ(TF(2026, 12, 23, 2, 40), N("autodecrypt.start_tf"));
  EXPECT_EQ(TF(2026, 12, 23, 4, 1), N("autodecrypt.end_tf"));
  EXPECT_EQ(81, N("autodecrypt.duration"));
  EXPECT_EQ("true", Report("autodecrypt.delete_original"));
  EXPECT_EQ(0, N("autodecrypt.automode"));
  EXPECT_EQ((std::vector<std::string>{"Doku.rec", "Krimi.rec"}), ReportList("autodecrypt.files"));
  EXPECT_EQ(1, N("timers.count"));
  EXPECT_EQ("Nachtfilm", Report("timers.0.file"));
  EXPECT_GE(N("timer_list_updates"), 1);
  ExpectLogInOrder({
      "Quorrel mode enabled.",
      "AutoDescrambleTimeStart = 0100",
      "AutoDescrambleTimeEnd   = 0500",
      "AD: Largest available slot = 135 minutes",
      "AD: 'Doku.rec' (30') added to the list",
      "AD: 'Krimi.rec' (50') added to the list",
      "AD: Timer set to 2026-12-23 02:40, 81 minutes",
      "00h: " + std::string(12, '.') + " " + std::string(12, '.') + " " + std::string(12, '.') + " " +
          std::string(12, '.') + " " + std::string(12, '.') + " " + std::string(12, '.'),
      // 01:55-02:35 taken by the padded timer; the run 02:40-04:01.
      "24h: " + std::string(12, '.') + " CCCCCCCCCCCt ttttttttAAAA AAAAAAAAAAAA ACCCCCCCCCC. " + std::string(12, '.'),
      "C=AD core time, t=timer, A=AD timer",
  });
  EXPECT_EQ("true", Report(kRepTapExit));
}

TEST_F(ADRunTest, CaskwardenTimerAndItsSettingsFile) {
  // The window comes from Caskwarden's file, not from the program's own.
  PutSettings("Quorrel=2\r\nAutoDescrambleTimeStart=0300\r\nAutoDescrambleTimeEnd=0400\r\nADTimerModeAuto=1\r\n");
  PutFile(kCaskIni, "AutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\nNextScanTime=00000000\r\n");
  ASSERT_EQ(0, Run("", {"--timer", "2026-12-23 06:00,20,Caskwarden"})) << runOutput;
  EXPECT_EQ("false", Report("autodecrypt.planned"));
  ASSERT_EQ(1, N("timers.count"));  // the earlier Caskwarden timer is gone
  EXPECT_EQ("Caskwarden", Report("timers.0.file"));
  EXPECT_EQ(TF(2026, 12, 23, 1, 0), N("timers.0.start_tf"));
  EXPECT_EQ(81, N("timers.0.duration"));
  EXPECT_EQ(1, N("timers.0.record"));
  char line[64];
  snprintf(line, sizeof line, "NextScanTime=%08x", (unsigned)TF(2026, 12, 23, 1, 0));
  EXPECT_NE(std::string::npos, box.ReadFile(kCaskIni).find(line)) << box.ReadFile(kCaskIni);
  ExpectLogInOrder({
      "Caskwarden mode enabled.",
      "AutoDescrambleTimeStart = 0100",
      "AutoDescrambleTimeEnd   = 0500",
      "AD: Largest available slot = 235 minutes",
      "AD: 'Doku.rec' (30') added to the list",
      "AD: 'Krimi.rec' (50') added to the list",
      "AD: Timer set to 2026-12-23 01:00, 81 minutes",
  });
}

TEST_F(ADRunTest, NoFreeSlotLeavesNothingPlanned) {
  PutSettings("Quorrel=1\r\nAutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n");
  ASSERT_EQ(0, Run("", {"--timer", "2026-12-23 00:30,300,Marathon"})) << runOutput;
  EXPECT_EQ("false", Report("autodecrypt.planned"));
  EXPECT_EQ(1, N("timers.count"));
  ExpectLogInOrder({"No free slot found", "C=AD core time, t=timer, A=AD timer"});
}

// A receiver woken for its planned decrypt run is left to it: no processing,
// the plan stays. Five minutes away is not near any more.
TEST_F(ADRunTest, PlannedDecryptRunNearNowEndsTheRun) {
  struct NearCase {
    const char *name;
    const char *plan;
    const char *uptime;  // 3600: the information box is shown
    bool near;
    const char *diffLine;
  };
  static const NearCase kCases[] = {
      {"three minutes ahead, box just booted", "2026-12-22 10:03,60", "0", true, "Time diff to next AD Timer = 3'"},
      {"two minutes ago, with the information box", "2026-12-22 09:58,60", "3600", true,
       "Time diff to next AD Timer = 2'"},
      {"five minutes ahead", "2026-12-22 10:05,60", "0", false, "Time diff to next AD Timer = 5'"},
  };
  PutSettings("Quorrel=1\r\nAutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n");
  for (const NearCase &c : kCases) {
    SCOPED_TRACE(c.name);
    box.WriteFile("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log", "");
    const bool box = c.near && std::string(c.uptime) != "0";
    ASSERT_EQ(0, Run(box ? "1 screenshot near.png\n" : "", {"--autodecrypt", c.plan, "--uptime", c.uptime}))
        << runOutput;
    EXPECT_EQ("true", Report(kRepTapExit));
    if (box) {
      // One second in, only the information box can be on screen; it stays
      // for its five seconds before the run ends.
      Screenshot shot = Shot("near.png");
      int lit = 0;
      for (int y = 0; y < shot.height; y += 4) {
        for (int x = 0; x < shot.width; x += 4) lit += shot.Pixel(x, y) != 0;
      }
      EXPECT_GT(lit, 0);
      EXPECT_GE(std::stod(Report("simulated_seconds")), 5.0);
    }
    std::vector<std::string> log = LogLines();
    bool listed = false, planned = false, shut = false;
    for (const std::string &l : log) {
      listed = listed || l.find("files found") != std::string::npos;
      planned = planned || l.find("AD: Largest available slot") != std::string::npos;
      shut = shut || l == "Within AD time frame. Shutting down.";
    }
    ExpectLogInOrder({c.diffLine});
    EXPECT_EQ(c.near, shut);
    EXPECT_EQ(!c.near, listed);
    EXPECT_EQ(!c.near, planned);
    if (c.near) {
      EXPECT_EQ(60, ReportNumber(Report("autodecrypt.duration")));  // left as the firmware had it
    } else {
      EXPECT_EQ(TF(2026, 12, 23, 1, 0), ReportNumber(Report("autodecrypt.start_tf")));  // planned anew
    }
  }
}

}  // namespace
