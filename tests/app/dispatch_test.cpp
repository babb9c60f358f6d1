// The event dispatcher and the state machine in process: the info key and the
// quick menu, key codes that are never consumed, stop requests, the nav
// thread's throttling word, start-up failures, and a whole run to TAP_Exit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/Log.h"
#include "app/Morvantide.h"
#include "app/Settings.h"
#include "lib/lang/lang.h"
#include "lib/osdmenu/osdmenu.h"
#include "nav/MvtSubs.h"
#include "osd/OSD.h"
#include "recover/RCNRecover.h"
#include "sim/host.h"
#include "tests/app/app_fixture.h"

static const char kLog[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log";
static const char kLng[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.lng";
static const char kIni[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.ini";

// Texts the dispatcher puts on screen, one per role.
static const char kLanguageFile[] =
    "en_002=off\r\nen_003=on\r\nen_023=File %d of %d\r\nen_024=Nothing to do\r\n"
    "en_026=Now %s\r\nen_027=Switching off\r\nen_028=Done\r\nen_029=Switch off\r\n"
    "en_030=Stop after this\r\nen_031=Stop now\r\nen_032=File list\r\n";

static std::vector<std::string> LogLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    // Without the 20-character time stamp.
    std::string line = text.substr(pos, end - pos);
    lines.push_back(line.size() >= 20 ? line.substr(20) : line);
    pos = end + 2;
  }
  return lines;
}

class DispatchTest : public AppBoxTest {
 protected:
  void SetUp() override {
    AppBoxTest::SetUp();
    WriteFile(kLng, kLanguageFile);
    WriteFile("/mnt/hd/ProgramFiles/Settings/Morvantide/.keep", "");
    SimSetOsdLanguage(0);
    ASSERT_NE(LangLoadStrings("Morvantide.lng", 42, 0, "Morvantide"), 0u);
    TerminateOSD();
    SetupOSD(50, 50, 0xFFFFFFFF, 0xFFFFFF00, 255);
    CurrentState = STATE_MvtNextFile;
    SuppressOSD = 0;
    DoubleClick = 0;
    OSDHideTick = 0xFFFFFFFF;
    doShutdown = 0;
    doStopNext = 0;
    LastState = STATE_Exit;
    ThreadCommMvt.PauseUntilTick.store(0);
    SimSetState(STATE_Normal, SUBSTATE_Normal);
  }
  void TearDown() override {
    TerminateOSD();
    LangUnloadStrings();
    CurrentState = STATE_Idle;
  }
  dword Key(dword key) { return MorvantideEventHandler(EVT_KEY, key, 0); }
  // The window as the state machine leaves it after listing the recordings.
  void OpenWindowByProgram() {
    UpdateOSD("line 1", "line 2", 0);
    ShowOSD();
    ASSERT_TRUE(isOSDVisible());
  }
  std::vector<std::string> Log() { return LogLines(ReadFile(kLog)); }
};

TEST_F(DispatchTest, InfoKeyOpensTheWindowOnlyInNormalViewing) {
  struct Case {
    const char *name;
    dword state, subState;
    bool opens;
  };
  static const Case kCases[] = {
      {"normal viewing", STATE_Normal, SUBSTATE_Normal, true},
      {"firmware menu", STATE_Menu, 0, false},
      {"main state 0 with another sub-state", STATE_Normal, 5, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    TerminateOSD();
    UpdateOSD("a", "b", 0);
    SuppressOSD = 1;
    OSDHideTick = 1234;
    // Poisoned: a key passed on leaves it alone.
    DoubleClick = 7;
    SimSetState(c.state, c.subState);
    dword result = Key(RKEY_Exit);
    EXPECT_EQ(result, c.opens ? 0u : (dword)RKEY_Exit);
    EXPECT_EQ(isOSDVisible(), c.opens ? 1 : 0);
    EXPECT_EQ(SuppressOSD, c.opens ? 0 : 1);
    EXPECT_EQ(OSDHideTick, c.opens ? 0xFFFFFFFFu : 1234u);
    EXPECT_EQ(DoubleClick, c.opens ? 1 : 7);
  }
  // Any other key with the window closed goes to the firmware.
  TerminateOSD();
  UpdateOSD("a", "b", 0);
  SimSetState(STATE_Normal, SUBSTATE_Normal);
  EXPECT_EQ(Key(RKEY_Info), (dword)RKEY_Info);
  EXPECT_FALSE(isOSDVisible());
}

TEST_F(DispatchTest, SecondPressClosesAndPassesTheExitKeyOn) {
  UpdateOSD("a", "b", 0);
  EXPECT_EQ(Key(RKEY_Exit), 0u);
  ASSERT_TRUE(isOSDVisible());
  EXPECT_EQ(Key(RKEY_Exit), (dword)RKEY_Exit);
  EXPECT_FALSE(isOSDVisible());
  EXPECT_EQ(DoubleClick, 0);

  // Opened by the program: the Exit key only closes it.
  OpenWindowByProgram();
  EXPECT_EQ(Key(RKEY_Exit), 0u);
  EXPECT_FALSE(isOSDVisible());

  // Another info key: it closes the window and is consumed, like every key
  // while the window is shown.
  InfoKey = 0x10020;
  EXPECT_EQ(Key(0x10020), 0u);
  ASSERT_TRUE(isOSDVisible());
  EXPECT_EQ(Key(RKEY_Ok), 0u);
  EXPECT_EQ(DoubleClick, 0);
  EXPECT_EQ(Key(0x10020), 0u);
  EXPECT_FALSE(isOSDVisible());
}

TEST_F(DispatchTest, FlaggedKeysAreNeverConsumed) {
  static const dword kKeys[] = {0x01010017, 0x02010017, 0x0301001C, 0x01010003};
  OpenWindowByProgram();
  for (dword key : kKeys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Key(key), key);
    EXPECT_TRUE(isOSDVisible());
    EXPECT_FALSE(isMenuVisible());
    EXPECT_EQ(CurrentState, (dword)STATE_MvtNextFile);
  }
}

TEST_F(DispatchTest, QuickMenuLines) {
  OpenWindowByProgram();
  OSDHideTick = 500;
  EXPECT_EQ(Key(RKEY_Info), 0u);
  ASSERT_TRUE(isMenuVisible());
  EXPECT_EQ(OSDHideTick, 0xFFFFFFFFu);
  EXPECT_EQ(NrMenuItems, 4u);
  EXPECT_STREQ(MenuParameter[0], "Switch off");
  EXPECT_STREQ(MenuValue[0], "off");
  EXPECT_STREQ(MenuParameter[1], "Stop after this");
  EXPECT_STREQ(MenuValue[1], "off");
  EXPECT_STREQ(MenuParameter[2], "Stop now");
  EXPECT_STREQ(MenuValue[2], "");
  EXPECT_STREQ(MenuParameter[3], "File list");

  struct Step {
    dword key;
    int shutdown, stopNext;
    const char *value0, *value1;
  };
  static const Step kSteps[] = {
      {RKEY_1, 1, 0, "on", "off"},  {RKEY_2, 1, 1, "on", "on"},     {RKEY_1, 0, 1, "off", "on"},
      {RKEY_2, 0, 0, "off", "off"}, {RKEY_Ok, 0, 0, "off", "off"},
  };
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.key);
    EXPECT_EQ(Key(s.key), 0u);
    EXPECT_EQ(doShutdown, s.shutdown);
    EXPECT_EQ(doStopNext, s.stopNext);
    EXPECT_STREQ(MenuValue[0], s.value0);
    EXPECT_STREQ(MenuValue[1], s.value1);
    EXPECT_TRUE(isMenuVisible());
  }

  // The info key closes the menu only.
  EXPECT_EQ(Key(RKEY_Exit), 0u);
  EXPECT_FALSE(isMenuVisible());
  EXPECT_TRUE(isOSDVisible());
  EXPECT_EQ(CurrentState, (dword)STATE_MvtNextFile);
}

TEST_F(DispatchTest, StopNowAndFileListLines) {
  OpenWindowByProgram();
  Key(RKEY_Info);
  Key(RKEY_1);
  ASSERT_EQ(doShutdown, 1);
  EXPECT_EQ(Key(RKEY_3), 0u);
  EXPECT_EQ(CurrentState, (dword)STATE_Cleanup);
  EXPECT_EQ(doShutdown, 0);
  EXPECT_STREQ(MenuValue[0], "off");
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().back(), "Stopped by user");

  // Line 4 closes menu and window and opens the file list, which takes the
  // keys until Exit brings the window back for good.
  CurrentState = STATE_MvtNextFile;
  Key(RKEY_Info);
  ASSERT_TRUE(isMenuVisible());
  EXPECT_EQ(Key(RKEY_4), 0u);
  EXPECT_FALSE(isMenuVisible());
  EXPECT_FALSE(isOSDVisible());
  EXPECT_TRUE(OSDMenuIsVisible());
  SuppressOSD = 1;
  OSDHideTick = 500;
  static const dword kKeys[] = {RKEY_Down, RKEY_Ok, RKEY_Info, RKEY_1};
  for (dword k : kKeys) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Key(k), 0u);
    EXPECT_TRUE(OSDMenuIsVisible());
    EXPECT_FALSE(isOSDVisible());
  }
  EXPECT_EQ(doShutdown, 0);
  EXPECT_EQ(Key(RKEY_Exit), 0u);
  EXPECT_FALSE(OSDMenuIsVisible());
  EXPECT_TRUE(isOSDVisible());
  EXPECT_EQ(SuppressOSD, 0);
  EXPECT_EQ(OSDHideTick, 0xFFFFFFFFu);
}

TEST_F(DispatchTest, InfoKeyCancelsTheSwitchOff) {
  // With the quick menu open: clean up again, without switching off.
  OpenWindowByProgram();
  Key(RKEY_Info);
  Key(RKEY_1);
  CurrentState = STATE_WaitShutdown;
  EXPECT_EQ(Key(RKEY_Exit), 0u);
  EXPECT_EQ(CurrentState, (dword)STATE_Cleanup);
  EXPECT_EQ(doShutdown, 0);
  EXPECT_STREQ(MenuValue[0], "off");
  EXPECT_TRUE(isMenuVisible());

  // Window only: straight to the end.
  TerminateOSD();
  OpenWindowByProgram();
  doShutdown = 1;
  CurrentState = STATE_WaitShutdown;
  EXPECT_EQ(Key(RKEY_Exit), 0u);
  EXPECT_EQ(CurrentState, (dword)STATE_Exit);
  EXPECT_EQ(doShutdown, 0);
  EXPECT_FALSE(isOSDVisible());
}

TEST_F(DispatchTest, StopRequests) {
  struct Case {
    dword param;
    bool stops;
  };
  static const Case kCases[] = {{0, true}, {1, true}, {2, false}, {0x900, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.param);
    CurrentState = STATE_MvtNextFile;
    size_t before = Log().size();
    EXPECT_EQ(MorvantideEventHandler(EVT_STOP, c.param, 0), c.param);
    if (c.stops) {
      // The clean-up step ran at once and sent the machine on to the end.
      EXPECT_EQ(CurrentState, (dword)STATE_Exit);
      ASSERT_EQ(Log().size(), before + 1);
      EXPECT_EQ(Log().back(), "Shutdown request from user or firmware. Terminating");
    } else {
      EXPECT_EQ(CurrentState, (dword)STATE_MvtNextFile);
      EXPECT_EQ(Log().size(), before);
    }
  }
}

TEST_F(DispatchTest, KeysThrottleTheNavThreadForTenSeconds) {
  // State 0 keeps the machine itself out of the way; the throttling word is
  // kept before the dispatcher looks at the state.
  CurrentState = STATE_Idle;
  SimSetTick(500);
  MorvantideEventHandler(EVT_KEY, RKEY_Ok, 0);
  EXPECT_EQ(ThreadCommMvt.PauseUntilTick.load(), 1500u);
  SimSetTick(1500);
  MorvantideEventHandler(EVT_IDLE, 0, 0);
  EXPECT_EQ(ThreadCommMvt.PauseUntilTick.load(), 1500u);
  SimSetTick(1501);
  MorvantideEventHandler(EVT_IDLE, 0, 0);
  EXPECT_EQ(ThreadCommMvt.PauseUntilTick.load(), 0u);
  // A flagged key throttles too: "whatever the key".
  MorvantideEventHandler(EVT_KEY, 0x01010017, 0);
  EXPECT_EQ(ThreadCommMvt.PauseUntilTick.load(), 2501u);
}

TEST_F(DispatchTest, StateDebugLogsEachChangeOnce) {
  StateDebug = 1;
  CurrentState = STATE_MvtDone;
  QuorrelEnabled = 0;
  StateMachine();  // 12 -> 15
  StateMachine();  // 15 -> 17
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "STATE_MvtDone");
  EXPECT_EQ(log[log.size() - 1], "STATE_Cleanup");
  // A state outside the table changes LastState without a line.
  CurrentState = 18;
  StateMachine();
  EXPECT_EQ(LastState, 18);
  EXPECT_EQ(Log().size(), log.size());
  StateDebug = 0;
}

// Start-up on a prepared disk. Each case gives the files present and the last
// log lines expected.
class StartupTest : public DispatchTest {
 protected:
  void PutBusybox() {
    WriteFile("/mnt/hd/ProgramFiles/busybox", "#!/bin/sh\n");
    chmod(Host("/mnt/hd/ProgramFiles/busybox").c_str(), 0600);
  }
};

TEST_F(StartupTest, MissingBusyboxUnloads) {
  SimSetUptime(100000);
  EXPECT_EQ(MorvantideMain(), 0);
  std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Launching Morvantide V7.1");
  EXPECT_EQ(log.back(), "busybox is missing!");
  // The settings were written back before.
  EXPECT_TRUE(Exists(kIni));
}

// Firmware rounds during start-up that found the information box open, and
// the ticks of the first and the last of them.
static int gBoxRounds = 0;
static dword gBoxFirst = 0, gBoxLast = 0;
static void CountBoxRounds(void) {
  if (!OSDMenuInfoBoxIsVisible()) return;
  if (gBoxRounds++ == 0) gBoxFirst = TAP_GetTick();
  gBoxLast = TAP_GetTick();
}

TEST_F(StartupTest, MissingLanguageFileShowsABoxThenUnloads) {
  struct Case {
    const char *name;
    bool exitKey;  // the user closes the box at once
    dword minTicks, maxTicks;
  };
  static const Case kCases[] = {
      {"box times out", false, 495, 505},
      {"exit key closes it", true, 0, 5},
  };
  PutBusybox();
  ASSERT_EQ(unlink(Host(kLng).c_str()), 0);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    CurrentState = STATE_Idle;  // as the program is loaded
    SimSetEventHandler(MorvantideEventHandler);
    if (c.exitKey) SimPostEvent(EVT_KEY, RKEY_Exit, 0);
    gBoxRounds = 0;
    SimSetRoundHook(CountBoxRounds);
    EXPECT_EQ(MorvantideMain(), 0);
    dword took = gBoxLast - gBoxFirst;  // how long the box was seen open
    SimSetRoundHook(nullptr);
    EXPECT_GT(gBoxRounds, 0);
    EXPECT_GE(took, c.minTicks);
    EXPECT_LE(took, c.maxTicks);
    EXPECT_FALSE(OSDMenuInfoBoxIsVisible());
    EXPECT_TRUE(SimRegions().empty());
    EXPECT_EQ(SimNormalLevel(), 0);
    EXPECT_EQ(Log().back(), "Language file is missing!");
    EXPECT_FALSE(Exists(kIni));
  }
}

TEST_F(StartupTest, BusyboxIsMadeExecutableAndLinkedAsFind) {
  PutBusybox();
  SimSetUptime(100000);
  ASSERT_EQ(MorvantideMain(), 1);
  EXPECT_EQ(CurrentState, (dword)STATE_Init);
  struct stat st;
  ASSERT_EQ(stat(Host("/mnt/hd/ProgramFiles/busybox").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  char target[512] = {0};
  ASSERT_GT(readlink(Host("/bin/find").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), Host("/mnt/hd/ProgramFiles/busybox"));
  std::vector<std::string> log = Log();
  EXPECT_EQ(log.back().rfind("SysID=", 0), 0u) << log.back();
  EXPECT_EQ(SuppressOSD, 0);
}

TEST_F(StartupTest, EarlyStartSuppressesTheWindow) {
  PutBusybox();
  SimSetUptime(5999);
  ASSERT_EQ(MorvantideMain(), 1);
  EXPECT_EQ(SuppressOSD, 1);
  EXPECT_EQ(Log().back(), "OSD will be suppressed");
}

TEST_F(StartupTest, QuorrelWithoutModelList) {
  PutBusybox();
  SimSetUptime(100000);
  WriteFile(kIni, "Quorrel=1\r\nKeepOrigin=1\r\nADFCEnabled=1\r\nAutoDescrambleTimeStart=0130\r\n"
                  "AutoDescrambleTimeEnd=0445\r\n");
  SimSetLocalTime(2026, 12, 23, 0, 10, 0);
  ASSERT_EQ(MorvantideMain(), 1);
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 7u);
  std::vector<std::string> tail(log.end() - 7, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "Quorrel mode enabled.", "'FirmwareTMS.dat' not found. Quorrel disabled.",
                      "KeepOrigin mode enabled.", "AutoDescramble folder has been created",
                      "AutoDescrambleTimeStart = 0130", "AutoDescrambleTimeEnd   = 0445",
                      "ADFC enabled."}));
  EXPECT_TRUE(Exists("/mnt/hd/DataFiles/AutoDescramble"));
  EXPECT_EQ(QuorrelEnabled, 0);
  // Switched off for this run only.
  EXPECT_NE(ReadFile(kIni).find("Quorrel=1\r\n"), std::string::npos);
}

TEST_F(StartupTest, WholeRunEndsWithTapExit) {
  PutBusybox();
  SimSetUptime(100000);
  WriteFile(kIni, "StateDebug=1\r\n");
  ASSERT_EQ(MorvantideMain(), 1);
  ASSERT_FALSE(SimExitCalled());
  for (int i = 0; i < 5000 && !SimExitCalled(); i++) {
    SimAdvanceTicks(10);
    MorvantideEventHandler(EVT_IDLE, 0, 0);
  }
  ASSERT_TRUE(SimExitCalled());
  std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "-------------------------------");
  // The states of a run with nothing to do, in order (others may lie between).
  static const char *const kOrder[] = {"STATE_Init",    "STATE_RCN",     "STATE_BuildFileList",
                                       "STATE_MvtInit", "STATE_MvtDone", "STATE_Cleanup",
                                       "STATE_Exit"};
  size_t at = 0;
  for (const char *state : kOrder) {
    while (at < log.size() && log[at] != state) at++;
    EXPECT_LT(at, log.size()) << state << " missing or out of order";
  }
  EXPECT_NE(ReadFile("/mnt/hd/ProgramFiles/Settings/CrashCheck.ini").find("Morvantide=0"),
            std::string::npos);
}

// The recovery thread has no stop request: the end waits until it is done,
// whatever sent the run to its end.
TEST_F(DispatchTest, EndWaitsForTheRecoveryThread) {
  ThreadCommRCN.ThreadRunning.store(1);
  CurrentState = STATE_Exit;
  for (int i = 0; i < 3; i++) {
    StateMachine();
  }
  EXPECT_FALSE(SimExitCalled());
  EXPECT_EQ(CurrentState, (dword)STATE_Exit);
  ThreadCommRCN.ThreadRunning.store(0);
  StateMachine();
  EXPECT_TRUE(SimExitCalled());
  EXPECT_EQ(Log().back(), "-------------------------------");
}
