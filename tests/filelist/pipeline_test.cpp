// The state machine's walk over a process list, without the nav job: lines
// for recordings in use are skipped with their log line, a line flagged for
// the auto-descramble move marks the recording and (in Quorrel mode) moves it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "app/Morvantide.h"
#include "app/Settings.h"
#include "lib/recheader/recheader.h"
#include "sim/host.h"
#include "tests/filelist/filelist_fixture.h"

namespace {

using Lines = std::vector<std::string>;
const std::string kDir = "/mnt/hd/DataFiles";

// Steps the machine from STATE_MvtInit until the list is done (at most limit steps).
int RunList(int limit = 100) {
  CurrentState = STATE_MvtInit;
  int steps = 0;
  while (((CurrentState >= STATE_MvtInit && CurrentState <= STATE_MoveToAD) ||
          CurrentState == STATE_MvtDone) &&
         steps < limit) {
    StateMachine();
    steps++;
  }
  return steps;
}

TEST_F(FileListTest, ListLinesForRecordingsInUseAndForTheMove) {
  struct Case {
    int quorrel;
    dword endState;
    bool moved;
  };
  static const Case kCases[] = {{0, STATE_Cleanup, false}, {1, STATE_Quorrel, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.quorrel);
    ClearDisk();
    ASSERT_TRUE(box.MakeDir(kDir + "/AutoDescramble"));
    InfSpec dns;
    dns.scanFlags = iqt_DoNotScan;
    for (const char *name : {"Protected", "Played", "Live"}) {
      Put(kDir + "/" + name + ".rec", name);
      Put(kDir + "/" + name + ".rec.inf", MakeInf(dns));
    }
    Put(kDir + "/Protected.cut", "cut");
    Put("/mnt/hd/tmp/MvtFileListProcess.txt",
        "04 " + kDir + "/Played.rec\n\n04 " + kDir + "/Live.rec\n04 " + kDir + "/Protected.rec\n");
    SimSetPlaying((kDir + "/Played.rec").c_str(), 2);
    SimSetRecording(0, (kDir + "/Live.rec").c_str(), 0, 0);
    QuorrelEnabled = c.quorrel;

    RunList();
    EXPECT_EQ(CurrentState, c.endState);
    EXPECT_EQ(fFileList, nullptr);
    // Without a language file the line is logged as it stands.
    EXPECT_EQ(LogLines(), (Lines{"04 " + kDir + "/Played.rec", "  ...file is currently playing",
                                 "04 " + kDir + "/Live.rec", "  ...file is currently recording",
                                 "04 " + kDir + "/Protected.rec", "  ...moving to AutoDescramble."}));
    // In use: untouched, flags included.
    EXPECT_EQ(ScanFlagsOf(kDir + "/Played.rec"), iqt_DoNotScan);
    EXPECT_EQ(ScanFlagsOf(kDir + "/Live.rec"), iqt_DoNotScan);
    const std::string at = c.moved ? kDir + "/AutoDescramble" : kDir;
    EXPECT_EQ(Get(at + "/Protected.rec"), "Protected");
    EXPECT_EQ(Get(at + "/Protected.cut"), "cut");
    EXPECT_EQ(ScanFlagsOf(at + "/Protected.rec"), iqt_DoNotScan | mvt_HasBeenScanned);
    EXPECT_EQ(Exists(kDir + "/Protected.rec"), !c.moved);
    SimSetPlaying(nullptr, 0);
    SimSetRecording(0, nullptr, 0, 0);
  }
}

TEST_F(FileListTest, BuildStepGoesOnToTheListOrPastIt) {
  struct Case {
    const char *name;
    bool find;
    int quorrel;
    dword next;
  };
  static const Case kCases[] = {
      {"list built", true, 0, STATE_MvtInit},
      {"no find, Quorrel off", false, 0, STATE_Cleanup},
      {"no find, Quorrel on", false, 1, STATE_Quorrel},
  };
  Put(kDir + "/Film.rec");
  SuppressOSD = 1;  // the window is not part of this test
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    if (!c.find) unlink(box.Host("/bin/find").c_str());
    QuorrelEnabled = c.quorrel;
    CurrentFileToProcess = -5;
    CurrentState = STATE_BuildFileList;
    StateMachine();
    EXPECT_EQ(CurrentState, c.next);
    EXPECT_EQ(CurrentFileToProcess, c.find ? 0 : -5);
    EXPECT_EQ(NrOfFilesToProcess, c.find ? 1 : 0);
  }
}

TEST_F(FileListTest, NoProcessListEndsTheFilePhase) {
  QuorrelEnabled = 0;
  RunList();
  EXPECT_EQ(CurrentState, STATE_Cleanup);
  EXPECT_TRUE(LogLines().empty());
}

}  // namespace
