// Every way a run ends, with every screen element it can have open at that
// moment, in whole runs of the plug-in inside boxsim: afterwards no region of
// ours is left, the firmware is back in its normal display, no file is open,
// nothing was misused, and the heap holds what a run that showed nothing holds.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "tests/e2e/e2e_run.h"
#include "tests/support/ffstreams.h"

namespace {

// What the box holds before the run.
enum BoxSetup {
  PLAIN,        // an empty disk
  AD_NEAR,      // a planned decrypt run three minutes ahead: the notice box
  RECORDING,    // one recording without nav, so that a nav job runs
  NO_LANGUAGE,  // no language file: the notice box, then the plug-in unloads
};

const char kAdSettings[] = "Quorrel=1\r\nAutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n";
const char kRecording[] = "/mnt/hd/DataFiles/Film.rec";

class ExitPathTest : public E2eRun {
 protected:
  // A fresh box for the setup.
  void Prepare(BoxSetup setup) {
    ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd")));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles"));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/tmp"));
    PutBusybox();
    if (setup != NO_LANGUAGE) PutLanguageFile();
    if (setup == AD_NEAR) {
      PutSettings(kAdSettings);
      std::string models = std::string(MORVANTIDE_BIN_DIR) + "/mkmodellist '" +
                           box.Host("/mnt/hd/ProgramFiles/Settings/FirmwareTMS.dat") +
                           "' --model '22010:5:4:rec:Test Sat 1'";
      ASSERT_EQ(system(models.c_str()), 0) << models;
    }
    if (setup == RECORDING) {
      // About 1 MB: while keys hold the nav job back it takes seconds.
      std::string stream = FfStream("exit-sd",
                                    "-f lavfi -i testsrc2=size=352x288:rate=25:duration=4 -c:v mpeg2video "
                                    "-b:v 2M -g 12 -bf 2",
                                    188);
      ASSERT_FALSE(stream.empty());
      PutFile(kRecording, ReadHostFile(stream));
      PutFile(std::string(kRecording) + ".inf", FfmpegStreamHeader());
    }
  }
  static std::vector<std::string> Options(BoxSetup setup, bool quiet) {
    // An uptime below a minute keeps the window closed unless asked for.
    std::vector<std::string> o = {"--uptime", quiet ? "30" : "3600"};
    if (setup == AD_NEAR) o.insert(o.end(), {"--autodecrypt", "2026-12-22 10:03,60"});
    return o;
  }
};

TEST_F(ExitPathTest, EveryEndClosesEverythingItOpened) {
  struct Case {
    const char *name;
    BoxSetup setup;
    const char *script;
    bool unloads;   // TAP_Main returns 0 instead of a run to TAP_Exit
    bool shutdown;  // the receiver is switched off at the end
    bool early;     // started in the box's first minute: the window stays closed
  };
  // 0x1001C opens the quick menu, its 4 the file list, 3 stops, 1 switches
  // off when done; 0x10017 is Exit; 0x10030 is a key the plug-in leaves to
  // the firmware (it still holds the nav job back for ten seconds).
  static const Case kCases[] = {
      // The run's own end.
      {"end message runs out", PLAIN, "", false, false, false},
      {"file list closed over the end message", PLAIN, "0.5 key 0x1001C\n0.7 key 0x10004\n1 key 0x10017\n",
       false, false, false},
      {"switch-off after the countdown", PLAIN, "0.5 key 0x1001C\n0.7 key 0x10001\n1 stop 0\n", false, true,
       false},
      {"countdown with the quick menu opened in it", PLAIN,
       "0.5 key 0x1001C\n0.7 key 0x10001\n1 key 0x10017\n1.5 stop 0\n2 key 0x1001C\n", false, true, false},
      {"countdown cancelled from the quick menu", PLAIN,
       "0.5 key 0x1001C\n0.7 key 0x10001\n1 key 0x10017\n1.5 stop 0\n2 key 0x1001C\n2.5 key 0x10017\n", false,
       false, false},
      {"notice box runs out", AD_NEAR, "", false, false, false},
      {"notice box closed with Exit", AD_NEAR, "1 key 0x10017\n", false, false, false},
      // Stop requests from the firmware.
      {"stop with the end message up", PLAIN, "1 stop 0\n", false, false, false},
      {"stop with the quick menu open", PLAIN, "0.5 key 0x1001C\n1 stop 1\n", false, false, false},
      {"stop with the file list open", PLAIN, "0.5 key 0x1001C\n0.7 key 0x10004\n1 stop 0\n", false, false,
       false},
      {"stop with the notice box up", AD_NEAR, "1 stop 0\n", false, false, false},
      {"stop during a nav job, nothing on screen", RECORDING, "0.01 key 0x10030\n1 stop 0\n", false, false,
       true},
      // Terminate messages from another application.
      {"terminate with the quick menu open", PLAIN, "0.5 key 0x1001C\n1 tapcom 0\n", false, false, false},
      {"terminate with the file list open", PLAIN, "0.5 key 0x1001C\n0.7 key 0x10004\n1 tapcom 0\n", false,
       false, false},
      {"terminate with the notice box up", AD_NEAR, "1 tapcom 0\n", false, false, false},
      {"terminate during a nav job, window open", RECORDING, "0.01 key 0x10030\n1 tapcom 0\n", false, false,
       false},
      // The quick menu's stop.
      {"stop now from the quick menu", PLAIN, "0.5 key 0x1001C\n1 key 0x10003\n", false, false, false},
      {"stop now during a nav job", RECORDING, "0.01 key 0x10030\n0.5 key 0x1001C\n1 key 0x10003\n", false,
       false, false},
      // Start-up that unloads the plug-in.
      {"missing language file, box runs out", NO_LANGUAGE, "", true, false, false},
      {"missing language file, box closed with Exit", NO_LANGUAGE, "1 key 0x10017\n", true, false, false},
  };

  // What a run that opens nothing leaves on the heap, per setup (the language
  // strings and the model list stay loaded until the plug-in is unloaded).
  std::map<BoxSetup, long long> quietHeap;
  for (BoxSetup s : {PLAIN, AD_NEAR, RECORDING}) {
    SCOPED_TRACE(s);
    Prepare(s);
    ASSERT_EQ(Run("", Options(s, true)), 0) << runOutput;
    ASSERT_EQ(Report(kRepTapExit), "true");
    quietHeap[s] = ReportNumber(Report("heap_blocks"));
    EXPECT_GE(quietHeap[s], 0);
  }
  quietHeap[NO_LANGUAGE] = 0;

  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Prepare(c.setup);
    EXPECT_EQ(Run(c.script, Options(c.setup, c.early)), 0) << runOutput;
    if (c.unloads) {
      EXPECT_EQ(Report("unloaded"), "true");
    } else {
      EXPECT_EQ(Report(kRepTapExit), "true");
      EXPECT_EQ(LogLines().back(), "-------------------------------");
    }
    EXPECT_EQ(Report(kRepShutdown), c.shutdown ? "true" : "false");
    EXPECT_EQ(Report("regions"), "0");
    EXPECT_EQ(Report("exit_normal_level"), "0");
    EXPECT_EQ(Report("open_files"), "0");
    EXPECT_EQ(Report("guest_errors"), "0");
    EXPECT_EQ(ReportNumber(Report("heap_blocks")), quietHeap[c.setup]);
  }
}

}  // namespace
