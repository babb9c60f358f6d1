// Call trace, library log, console echo and crash check, on a simulated box:
// the console is R/dev/pts/N, the library log R/mnt/hd/ProgramFiles/Settings/KWLib.log.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "lib/ini/ini.h"
#include "lib/path/path.h"
#include "lib/time/time.h"
#include "lib/trace/trace.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

constexpr char kConsole[] = "/dev/pts/0";
constexpr char kLog[] = "/mnt/hd/ProgramFiles/Settings/KWLib.log";
// This is the time SetUp gives the simulated clock, as the log prints it; the two must be changed
// together.
constexpr char kStamp[] = "2026-03-01 12:34:56";

// Gives each test a known TAP ID, a fixed local time and a freshly initialised trace, and
// afterwards checks that no heap block or open file is left. The trace state lives in globals that
// outlast a test, hence the reset at both ends.
class TraceTest : public BoxHostTest {
 protected:
  void SetUp() override {
    savedID = KWLibTAPID;
    // The overflow and underflow messages print this ID in lower-case hex, so
    // DepthLimitsAreReported depends on the value.
    KWLibTAPID = 0x2A424D56;
    SimSetLocalTime(2026, 3, 1, 12, 34, 56);
    CallTraceInit();
    // Counted after CallTraceInit, so blocks that are live by then are not blamed on the test.
    heapBefore = SimLiveHeapBlocks();
  }
  void TearDown() override {
    KWLibTAPID = savedID;
    // A test may end with calls still open, as DisabledTraceCountsSilently does at depth 1.
    CallTraceInit();
    EXPECT_EQ(SimLiveHeapBlocks(), heapBefore) << "heap blocks left behind";
    EXPECT_EQ(SimOpenFileCount(), 0u);
  }
  // A failed ASSERT here leaves only this helper; the calling test is marked as failed but runs
  // on.
  void MakeConsole(int n = 0) { ASSERT_TRUE(box.WriteFile("/dev/pts/" + std::to_string(n), "")); }
  std::string Console(int n = 0) const { return box.ReadFile("/dev/pts/" + std::to_string(n)); }
  // What PrintNet leaves for one text: the text and its zero byte.
  static std::string Echo(const std::string &text) { return text + std::string(1, '\0'); }

  dword savedID = 0;
  long heapBefore = 0;
};

// ---- console

TEST_F(TraceTest, PrintNetWritesTheTextWithItsZeroByte) {
  MakeConsole();
  PrintNet("hello\n");
  PrintNet("again");
  EXPECT_EQ(Console(), Echo("hello\n") + Echo("again"));
  // A null text adds nothing, not even the zero byte that an empty text would still have.
  PrintNet(nullptr);
  EXPECT_EQ(Console(), Echo("hello\n") + Echo("again"));
}

TEST_F(TraceTest, PrintNetUsesTheFirstConsoleThatOpens) {
  struct Case {
    const char *name;
    std::vector<int> present;
    int written;  // -1: none
  } const kCases[] = {
      {"only the fourth", {3}, 3},
      {"lowest number first", {7, 3}, 3},
      {"the last one tried", {19}, 19},
      {"beyond the twenty tried", {20}, -1},
      {"none at all", {}, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Consoles of the previous case would otherwise still be there and could take the line.
    RemoveTree(box.Host("/dev/pts"));
    ASSERT_TRUE(box.MakeDir("/dev/pts"));
    for (int n : c.present) MakeConsole(n);
    PrintNet("line\n");
    // Just one console may receive the line. With 7 and 3 present, 3 holds it and 7 stays empty,
    // although 7 was created first.
    for (int n : c.present) EXPECT_EQ(Console(n), n == c.written ? Echo("line\n") : "") << n;
    EXPECT_EQ(box.List("/dev/pts").size(), c.present.size()) << "no console is created";
  }
}

// ---- call trace

TEST_F(TraceTest, TracedCallsAreEchoedIndentedByDepth) {
  MakeConsole();
  CallTraceEnter("Outer");
  CallTraceEnter("Inner");
  CallTraceEnter(nullptr);  // counted, not echoed
  EXPECT_EQ(CallLevel, 3);
  CallTraceExit();
  CallTraceExit();
  CallTraceEnter("Second");
  CallTraceExit();
  CallTraceExit();
  EXPECT_EQ(CallLevel, 0);
  // Each name is indented by two blanks for every call already open. Second follows two exits that
  // brought the depth from 3 back to 1, so it gets two blanks like Inner.
  EXPECT_EQ(Console(), Echo("Outer\n") + Echo("  Inner\n") + Echo("  Second\n"));
}

TEST_F(TraceTest, DisabledTraceCountsSilently) {
  MakeConsole();
  CallTraceEnable(0);
  CallTraceEnter("Outer");
  CallTraceEnter("Inner");
  EXPECT_EQ(CallLevel, 2);
  CallTraceExit();
  EXPECT_EQ(CallLevel, 1);
  EXPECT_EQ(Console(), "");
}

TEST_F(TraceTest, EnableInitialisesOnce) {
  // With the flag cleared, the first enable has to run the initialisation, which resets the stale
  // depth 7 to 0. The later depth 3 must survive, because the flag is set by then.
  CallTraceInitialized = 0;
  CallLevel = 7;
  CallTraceEnable(0);
  EXPECT_EQ(CallTraceInitialized, 1);
  EXPECT_EQ(CallLevel, 0);
  EXPECT_EQ(CallTraceEnabled, 0);
  CallLevel = 3;
  CallTraceEnable(1);
  EXPECT_EQ(CallLevel, 3) << "no second initialisation";
  EXPECT_EQ(CallTraceEnabled, 1);
}

TEST_F(TraceTest, GuardMakesTheTraceInert) {
  MakeConsole();
  CallLevel = 4;
  CallTraceDoNotReenter = 1;
  CallTraceEnter("Nested");
  CallTraceExit();
  EXPECT_EQ(CallLevel, 4);
  EXPECT_EQ(Console(), "");
  // The guard is a global, so it is put back before the next test.
  CallTraceDoNotReenter = 0;
}

// The level is the depth before the call. An overflow is reported from 50 on, but the call is
// still counted and echoed; an underflow leaves the depth at 0. Indentation is twice the level up
// to 100 blanks: 49 gives 98, while 70 gives 100 and not 140.
TEST_F(TraceTest, DepthLimitsAreReported) {
  struct Case {
    const char *name;
    int level;
    bool enter;
    const char *message;  // nullptr: nothing reported
    int levelAfter;
    std::string echoedName;
  } const kCases[] = {
      {"depth 49 is fine", 49, true, nullptr, 50, std::string(98, ' ') + "Deep\n"},
      {"depth 50 overflows", 50, true, "CallLevel Overflow! (TAPID 0x2a424d56)", 51,
       std::string(100, ' ') + "Deep\n"},
      {"indentation stops at 100 blanks", 70, true, "CallLevel Overflow! (TAPID 0x2a424d56)", 71,
       std::string(100, ' ') + "Deep\n"},
      {"exit without an open call", 0, false, "CallLevel Underflow! (TAPID 0x2a424d56)", 0, ""},
      {"exit at depth 1", 1, false, nullptr, 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Writing the console and the log afresh empties them, so each case sees only its own output.
    MakeConsole();
    ASSERT_TRUE(box.WriteFile(kLog, "earlier line\r\n"));
    CallLevel = c.level;
    if (c.enter)
      CallTraceEnter("Deep");
    else
      CallTraceExit();
    EXPECT_EQ(CallLevel, c.levelAfter);
    std::string console, log = "earlier line\r\n";
    if (c.message) {
      // The message comes before the echoed name. The console line has the KWLIB prefix and a bare
      // newline, while the log line has no prefix and ends in CR LF.
      console = Echo(std::string(kStamp) + " KWLIB - " + c.message + "\n");
      log += std::string(kStamp) + " " + c.message + "\r\n";
    }
    if (!c.echoedName.empty()) console += Echo(c.echoedName);
    EXPECT_EQ(Console(), console);
    EXPECT_EQ(box.ReadFile(kLog), log);
  }
}

// ---- library log

TEST_F(TraceTest, LibraryLogAppendsOnlyToAnExistingFile) {
  // The console must exist here, or the check that nothing was echoed would pass for lack of a
  // place to write.
  MakeConsole();
  ASSERT_TRUE(box.WriteFile(kLog, "old\r\n"));
  LogEntryKWLibPrintf(0, "value %d of '%s'", 42, "x");
  EXPECT_EQ(box.ReadFile(kLog), std::string("old\r\n") + kStamp + " value 42 of 'x'\r\n");
  EXPECT_EQ(Console(), "") << "no echo asked for";

  struct stat st;
  ASSERT_EQ(stat(box.Host(kLog).c_str(), &st), 0);
  // Now returns a time without seconds, so the expected file time is the full minute, 12:34:00.
  EXPECT_EQ((dword)st.st_mtime, PvrTimeToLinux(Now(nullptr))) << "file time is the box's local time";

  // With the log gone, the echo must still work: it does not depend on the file.
  ASSERT_TRUE(RemoveTree(box.Host(kLog)));
  LogEntryKWLibPrintf(1, "only echoed");
  EXPECT_FALSE(box.Exists(kLog)) << "the log is never created";
  EXPECT_EQ(Console(), Echo(std::string(kStamp) + " KWLIB - only echoed\n"));
}

TEST_F(TraceTest, LibraryLogCutsLongTextsAndIgnoresNullFormat) {
  ASSERT_TRUE(box.WriteFile(kLog, ""));
  std::string longText(700, 'L');
  LogEntryKWLibPrintf(0, "%s", longText.c_str());
  // The text is cut to 511 characters, but the stamp and line end are added outside that limit: 19
  // + 1 + 511 + 2 makes a line of 533 bytes.
  EXPECT_EQ(box.ReadFile(kLog), std::string(kStamp) + " " + longText.substr(0, 511) + "\r\n");
  // A null format leaves no stamp or empty line behind, even with the echo asked for.
  LogEntryKWLibPrintf(1, nullptr);
  EXPECT_EQ(box.ReadFile(kLog), std::string(kStamp) + " " + longText.substr(0, 511) + "\r\n");
}

TEST_F(TraceTest, LibraryLogCreatesTheSettingsFolder) {
  ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd/ProgramFiles/Settings")));
  // The missing folder is created although the log itself is not.
  LogEntryKWLibPrintf(0, "x");
  struct stat st;
  ASSERT_EQ(stat(box.Host("/mnt/hd/ProgramFiles/Settings").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(box.Exists(kLog));
}

// ---- crash check

TEST_F(TraceTest, CrashCheckSetsTheEntryToZero) {
  constexpr char kSettingsIni[] = "/mnt/hd/ProgramFiles/Settings/CrashCheck.ini";
  constexpr char kProgramsIni[] = "/mnt/hd/ProgramFiles/CrashCheck.ini";
  // The entry is found regardless of case and rewritten with the spelling passed in, so
  // morvantide=1 becomes Morvantide=0. Other lines keep their own line ends, while the written
  // entry ends in CR LF.
  struct Case {
    const char *name;
    const char *where;   // existing file, nullptr: none
    const char *before;
    const char *target;  // file written
    const char *after;
  } const kCases[] = {
      {"no file yet", nullptr, "", kSettingsIni, "Morvantide=0\r\n"},
      {"entry replaced, rest kept", kSettingsIni, "Other=1\r\nmorvantide=1\r\n; note\n",
       kSettingsIni, "Other=1\r\nMorvantide=0\r\n; note\n"},
      {"entry appended", kSettingsIni, "Other=1\n", kSettingsIni, "Other=1\nMorvantide=0\r\n"},
      {"file found in /ProgramFiles stays there", kProgramsIni, "Morvantide=3\r\n", kProgramsIni,
       "Morvantide=0\r\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Both places are cleared, since a file left in Settings by an earlier case would spoil the
    // one that expects the file in /ProgramFiles to be used.
    RemoveTree(box.Host(kSettingsIni));
    RemoveTree(box.Host(kProgramsIni));
    if (c.where) { ASSERT_TRUE(box.WriteFile(c.where, c.before)); }
    // Starting in a folder that holds neither file shows whether CrashCheck_Shutdown restores the
    // current directory.
    ASSERT_EQ(HDD_ChangeDir("/DataFiles"), 1);
    CrashCheck_Shutdown("Morvantide");
    EXPECT_EQ(box.ReadFile(c.target), c.after);
    EXPECT_EQ(SimCurrentDir(), "/DataFiles");
    EXPECT_EQ(INIBuffer, nullptr) << "the store is closed";
  }
}

TEST_F(TraceTest, CrashCheckWithoutNameDoesNothing) {
  CrashCheck_Shutdown(nullptr);
  CrashCheck_Shutdown("");
  EXPECT_FALSE(box.Exists("/mnt/hd/ProgramFiles/Settings/CrashCheck.ini"));
  EXPECT_FALSE(box.Exists("/mnt/hd/ProgramFiles/CrashCheck.ini"));
}

TEST_F(TraceTest, CrashCheckLeavesAnUnreadableFileAlone) {
  const std::string text = "Morvantide=1\r\nOther=5\r\n";
  ASSERT_TRUE(box.WriteFile("/mnt/hd/ProgramFiles/Settings/CrashCheck.ini", text));
  // The first read fails. If that were taken for an empty file, writing the entry back would lose
  // Other=5.
  ASSERT_TRUE(SimSetFault("fread:1"));
  CrashCheck_Shutdown("Morvantide");
  SimClearFaults();
  EXPECT_EQ(box.ReadFile("/mnt/hd/ProgramFiles/Settings/CrashCheck.ini"), text);
}

// Whatever call fails on the way, the other applications' entries survive:
// the file holds its old text or the whole new one, and the result says which.
TEST_F(TraceTest, CrashCheckNeverCostsTheOtherEntries) {
  constexpr char kIni[] = "/mnt/hd/ProgramFiles/Settings/CrashCheck.ini";
  const std::string before = "OtherTap=1\r\nMorvantide=1\r\n";
  const std::string after = "OtherTap=1\r\nMorvantide=0\r\n";
  static const char *const kFaults[] = {"fopen", "fread", "fwrite", "create", "delete",
                                        "changedir", "memalloc"};
  for (const char *fault : kFaults) {
    // Tries each call at its first to eighth use, with specs such as fopen:1 and fopen:1+. Where a
    // call is used fewer than n times the fault never strikes, and the same checks must still
    // hold.
    for (int n = 1; n <= 8; n++) {
      for (const char *from : {"", "+"}) {
        const std::string spec = std::string(fault) + ":" + std::to_string(n) + from;
        SCOPED_TRACE(spec);
        // A successful round leaves the entry at 0, so the old text is restored before every
        // round.
        ASSERT_TRUE(box.WriteFile(kIni, before));
        ASSERT_EQ(HDD_ChangeDir("/DataFiles"), 1);
        ASSERT_TRUE(SimSetFault(spec.c_str()));
        int marked = CrashCheck_Shutdown("Morvantide");
        SimClearFaults();
        // A nonzero result must go with the complete new text and zero with the untouched old one;
        // a mixed or shortened file fails either way.
        EXPECT_EQ(box.ReadFile(kIni), marked ? after : before);
        // Neither a leftover .new file nor a second CrashCheck.ini in the parent folder may
        // remain, whichever step failed.
        EXPECT_FALSE(box.Exists(std::string(kIni) + ".new"));
        EXPECT_FALSE(box.Exists("/mnt/hd/ProgramFiles/CrashCheck.ini"));
      }
    }
  }
}

}  // namespace
