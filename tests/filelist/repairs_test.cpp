// The cheap repairs of the file list pass on a real disk folder: orphaned
// sidecars, invalid names, empty headers, time stamps of an unset clock, the
// stale TS flag; the summary line; find's options; recordings in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/FileList.h"
#include "app/Morvantide.h"
#include "app/Settings.h"
#include "lib/recheader/recheader.h"
#include "sim/host.h"
#include "tests/filelist/filelist_fixture.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kDir = "/mnt/hd/DataFiles";

TEST_F(FileListTest, SummaryCountsFoundAndListed) {
  struct Case {
    const char *name;
    // The three kinds count differently: withNav files are found but not listed, withoutNav files
    // are found and listed, and files in a folder ending in '-' are neither.
    int withNav, withoutNav, inHyphenFolder;
    const char *summary;
  };
  // The two numbers take their singular or plural separately, as in "1 file found, 0 files
  // marked". In the last row 1 + 2 recordings are found, 2 are listed, and the one in the hyphen
  // folder is left out.
  static const Case kCases[] = {
      {"nothing", 0, 0, 0, "0 files found, 0 files marked for Mvt processing."},
      {"only a hyphen folder", 0, 0, 2, "0 files found, 0 files marked for Mvt processing."},
      {"one listed", 0, 1, 0, "1 file found, 1 file marked for Mvt processing."},
      {"one not listed", 1, 0, 1, "1 file found, 0 files marked for Mvt processing."},
      {"three, two listed", 1, 2, 1, "3 files found, 2 files marked for Mvt processing."},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ClearDisk();
    for (int i = 0; i < c.withNav; i++) {
      std::string r = kDir + "/Nav" + std::to_string(i) + ".rec";
      Put(r);
      Put(r + ".inf", MakeInf(InfSpec{}));
      Put(r + ".nav", "nav");
    }
    for (int i = 0; i < c.withoutNav; i++) {
      std::string r = kDir + "/NoNav" + std::to_string(i) + ".mpg";
      // Listed files are 100 bytes and the others 1 byte, so a wrongly added file shows in
      // TotalFileSize: the last row must give 200, not 201.
      Put(r, std::string(100, 'x'));
      Put(r + ".inf", MakeInf(InfSpec{}));
    }
    for (int i = 0; i < c.inHyphenFolder; i++) Put(kDir + "/Old-/H" + std::to_string(i) + ".rec");
    ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
    Lines log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.summary);
    EXPECT_EQ((int)ProcessList().size(), c.withoutNav);
    EXPECT_EQ(NrOfFilesToProcess, c.withoutNav);
    EXPECT_EQ(TotalFileSize, 100u * c.withoutNav);
  }
}

// Clip.ts must stay off the list, although orphan removal accepts a .ts file as the recording of
// its sidecars. The file list takes .rec and .mpg names.
TEST_F(FileListTest, ListsOnlyRecordingsAndHonoursTheDepth) {
  // Recording names only; a folder called like a recording is no recording.
  Put(kDir + "/Top.rec");
  Put(kDir + "/Top.mpg");
  Put(kDir + "/Clip.ts");
  Put(kDir + "/notes.txt");
  Put(kDir + "/Top.rec.inf", MakeInf(InfSpec{}));
  Put(kDir + "/Sub/Deep.rec");
  Put(kDir + "/Sub/Deeper/Deepest.mpg");
  ASSERT_TRUE(box.MakeDir(kDir + "/Folder.mpg"));
  // A name with blanks and shell characters is one path, taken literally.
  Put(kDir + "/It's $(x) & \"y\".rec");

  struct Case {
    int recursive;
    Lines expected;  // sorted
  };
  // With recursion on, the search goes down through all levels, here as far as Sub/Deeper; with 0
  // it stays in the start folder. Every line carries 02 because none of these recordings has a nav
  // file.
  const Case kDepth[] = {
      {1,
       {"02 " + kDir + "/It's $(x) & \"y\".rec", "02 " + kDir + "/Sub/Deep.rec",
        "02 " + kDir + "/Sub/Deeper/Deepest.mpg", "02 " + kDir + "/Top.mpg",
        "02 " + kDir + "/Top.rec"}},
      {0, {"02 " + kDir + "/It's $(x) & \"y\".rec", "02 " + kDir + "/Top.mpg", "02 " + kDir + "/Top.rec"}},
  };
  RemoveOrphanedFiles = 0;
  for (const Case &c : kDepth) {
    SCOPED_TRACE(c.recursive);
    ASSERT_EQ(BuildFileList(kDir.c_str(), c.recursive, 0), 1);
    Lines list = ProcessList();
    // The order of the list follows find's output, which depends on the folder, so it is sorted
    // before the comparison.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, c.expected);
  }
  EXPECT_EQ(Get(kDir + "/notes.txt"), "x");
}

// The two pieces fail for different reasons: ".../A" lies below the folder but has no recording
// extension, while "B.rec" has the extension but no folder in front of it.
TEST_F(FileListTest, LineFeedsInFileNamesDoNotMakeRecordingsOfThePieces) {
  // find prints "A\nB.rec" as two lines: ".../A" and "B.rec". Neither piece is
  // a recording, even though a file A exists with an empty A.inf beside it
  // (which orphan removal, switched off here, would take for an orphan).
  RemoveOrphanedFiles = 0;
  Put(kDir + "/A", "plain file");
  Put(kDir + "/A.inf", "");
  Put(kDir + "/A\nB.rec", "rec");
  Put(kDir + "/Film.rec");
  // With its nav present Film.rec is found but not listed, so any line in the process list could
  // only come from one of the pieces.
  Put(kDir + "/Film.rec.nav", "nav");
  ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
  EXPECT_TRUE(ProcessList().empty());
  // Taking A for a recording would make A.inf its empty header, and the pass deletes empty
  // headers.
  EXPECT_TRUE(Exists(kDir + "/A.inf"));
  EXPECT_EQ(LogLines().back(), "1 file found, 0 files marked for Mvt processing.");
}

// Without find the build returns 0 and logs a single line, with no summary after it. No process
// list may be left, since the state machine would walk it.
TEST_F(FileListTest, MissingFindIsReportedAndNothingIsListed) {
  ASSERT_EQ(unlink(box.Host("/bin/find").c_str()), 0);
  Put(kDir + "/Film.rec");
  EXPECT_EQ(BuildFileList(kDir.c_str(), 1, 0), 0);
  EXPECT_EQ(LogLines(), Lines{"Failed to open the file list"});
  EXPECT_FALSE(Exists("/mnt/hd/tmp/MvtFileListProcess.txt"));
  EXPECT_EQ(NrOfFilesToProcess, 0);
}

TEST_F(FileListTest, CreatesTheWorkFolderAndReplacesTheOldLists) {
  ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd/tmp")));
  Put(kDir + "/Film.rec");
  ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
  // The raw list holds find's own output, which is host paths; the process list holds box paths
  // with the flags in front.
  EXPECT_EQ(Get("/mnt/hd/tmp/MvtFileList.txt"), box.Host(kDir + "/Film.rec") + "\n");
  EXPECT_EQ(ProcessList(), Lines{"02 " + kDir + "/Film.rec"});

  // A second pass starts both lists afresh.
  Put(kDir + "/Film.rec.nav", "nav");
  // Film.rec now has its nav and is no longer due. Appending to the old lists would leave its 02
  // line in the process list and a second copy of its path in the raw list.
  ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
  EXPECT_EQ(Get("/mnt/hd/tmp/MvtFileList.txt"), box.Host(kDir + "/Film.rec") + "\n");
  EXPECT_TRUE(ProcessList().empty());
}

// Removal is driven by the recordings found: A and B lead to the top folder and C to Sub, and in
// each the leftovers of missing recordings go.
TEST_F(FileListTest, OrphansAreRemovedOncePerFolder) {
  Put(kDir + "/A.rec");
  Put(kDir + "/B.rec");
  Put(kDir + "/Gone.rec.nav");
  Put(kDir + "/Gone.cut");
  Put(kDir + "/Sub/C.rec");
  Put(kDir + "/Sub/Lost.rec.inf");
  Put(kDir + "/NoRec/Lost.srt");  // no recording in it: the folder is never visited
  ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
  // The summary shares the log with the removals, so only the removal lines are picked out before
  // they are compared.
  Lines removed = Matching(LogLines(), "Removed orphaned");
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (Lines{"Removed orphaned '" + kDir + "/Gone.cut'",
                            "Removed orphaned '" + kDir + "/Gone.rec.nav'",
                            "Removed orphaned '" + kDir + "/Sub/Lost.rec.inf'"}));
  EXPECT_TRUE(Exists(kDir + "/NoRec/Lost.srt"));

  // Switched off, nothing is removed.
  ClearDisk();
  Put(kDir + "/A.rec");
  Put(kDir + "/Gone.rec.nav");
  RemoveOrphanedFiles = 0;
  ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
  EXPECT_TRUE(Exists(kDir + "/Gone.rec.nav"));
}

// In UTF-8 the byte E9 must be followed by continuation bytes, so E9 before '.' is invalid. Read
// as Latin-1 it is an e with an acute accent, which is C3 A9 in UTF-8.
TEST_F(FileListTest, InvalidNamesAreRepairedAndListedUnderTheNewName) {
  const std::string bad = kDir + "/Caf\xE9.rec", good = kDir + "/Caf\xC3\xA9.rec";
  Put(bad, "rec");
  Put(bad + ".inf", MakeInf(InfSpec{}));
  Put(kDir + "/Caf\xE9.cut", "cut");
  ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
  // The rename has to come before the line is written, otherwise the process list would name a
  // file that no longer exists.
  EXPECT_EQ(ProcessList(), Lines{"02 " + good});
  EXPECT_EQ(Get(good), "rec");
  // The sidecars must move along with the recording. A cut list left under the old stem would lose
  // its recording and become an orphan.
  EXPECT_EQ(Get(kDir + "/Caf\xC3\xA9.cut"), "cut");
  EXPECT_FALSE(Exists(bad));
  EXPECT_FALSE(Exists(bad + ".inf"));

  // Switched off, the name stays.
  ClearDisk();
  Put(bad, "rec");
  FixFileNames = 0;
  ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
  // An invalid name does not keep a recording off the list; with the repair switched off it is
  // listed byte for byte as it stands.
  EXPECT_EQ(ProcessList(), Lines{"02 " + bad});
}

TEST_F(FileListTest, RecordingsInUseAreNotRenamed) {
  struct Case {
    const char *name;
    // A slot of -1 means that nothing is being recorded in this row.
    int playing, slot;
  };
  static const Case kCases[] = {{"played", 1, -1}, {"recorded", 0, 1}};
  const std::string bad = kDir + "/Caf\xE9.rec";
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ClearDisk();
    Put(bad, "rec");
    Put(bad + ".inf", MakeInf(InfSpec{}));
    // The played file is reported by its header's name and the recorded one by the recording's own
    // name, so the check for use has to recognise both forms.
    if (c.playing) SimSetPlaying((bad + ".inf").c_str(), 2);
    if (c.slot >= 0) SimSetRecording(c.slot, bad.c_str(), 0, 0);
    ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
    // Being in use blocks only the rename. The recording is still listed, and whether it is busy
    // is decided again when the state machine reaches its line.
    EXPECT_EQ(ProcessList(), Lines{"02 " + bad});
    EXPECT_EQ(Get(bad), "rec");
    SimSetPlaying(nullptr, 0);
    // Both states are cleared after every row so that they do not leak into the next one. A row
    // without a slot clears slot 0, as -1 is no slot.
    SimSetRecording(c.slot < 0 ? 0 : c.slot, nullptr, 0, 0);
  }
}

TEST_F(FileListTest, TimeStampsOfAnUnsetClockComeFromTheHeader) {
  const dword start = TFTime(2023, 11, 5, 21, 40);
  const long startUnix = DaysFromCivil(2023, 11, 5) * 86400 + 21 * 3600 + 40 * 60;
  struct Case {
    const char *name;
    long fileTime;   // Unix seconds
    dword infStart;  // TF time in the header, 0: no header
    long expected;   // file time afterwards
    bool logged;
  };
  // The second and third rows are exactly 86400 seconds apart and pin the limit: midnight on
  // 2004-12-29 is corrected, midnight on 2004-12-30 is kept. A header start of 2001-01-01 counts
  // as no time, so that file stays at 1970.
  const Case kCases[] = {
      {"1970, header has the time", 0, start, startUnix, true},
      {"2004-12-29, header has the time", 1104278400, start, startUnix, true},
      {"2004-12-30 is trusted", 1104364800, start, 1104364800, false},
      {"2020 is trusted", 1600000000, start, 1600000000, false},
      {"1970, header without a time", 0, TFTime(2001, 1, 1, 0, 0), 0, false},
      {"1970, no header", 0, 0, 0, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ClearDisk();
    const std::string rec = kDir + "/Film.rec";
    Put(rec);
    // With its nav present the recording is not due for a nav scan, which shows that the time
    // stamp is repaired whether or not the file gets listed.
    Put(rec + ".nav", "nav");
    if (c.infStart) {
      InfSpec inf;
      inf.startTime = c.infStart;
      Put(rec + ".inf", MakeInf(inf));
    }
    // This comes after all the writing, since writing the recording would replace the stamp under
    // test.
    SetFileTime(rec, c.fileTime);
    ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
    EXPECT_EQ(FileTime(rec), c.expected);
    Lines logged = Matching(LogLines(), "Corrected file time stamp");
    if (c.logged) {
      EXPECT_EQ(logged, Lines{"Corrected file time stamp of '" + rec + "' to 2023-11-05 21:40"});
    } else {
      EXPECT_TRUE(logged.empty());
    }
  }
}

TEST_F(FileListTest, EmptyHeaderIsRemovedAndTheTSFlagCleared) {
  const std::string rec = kDir + "/Film.rec";
  Put(rec, std::string(188, 'G'));
  Put(rec + ".nav", "nav");
  Put(rec + ".inf", "");
  Put(kDir + "/TS.rec");
  Put(kDir + "/TS.rec.nav", "nav");
  InfSpec ts;
  // A second bit is set beside the TS flag to show that only the flag is cleared: the byte must
  // end up as 0x01, not as 0.
  ts.flags2 = FLAGS2_TS | 0x01;
  Put(kDir + "/TS.rec.inf", MakeInf(ts));
  ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
  // Too short for a rebuild: the empty header is gone and none was written.
  EXPECT_FALSE(Exists(rec + ".inf"));
  std::string inf = Get(kDir + "/TS.rec.inf");
  // The size is asserted first because the next line indexes into the header, which would be out
  // of range if the file were missing or cut short.
  ASSERT_EQ(inf.size(), (size_t)INF_SIZE);
  EXPECT_EQ((byte)inf[INF_FLAGS2], 0x01);
}

TEST_F(FileListTest, RecordingWithoutAReadableHeaderGetsOnlyANavScan) {
  // Nothing could record the result of a scan, a move or a strip, so only the
  // nav scan (which leaves its own trace) is due.
  QuorrelEnabled = 1;
  TrimwellEnabled = 2;
  TrimwellAvail = 1;
  Put(kDir + "/NoInf.rec");
  // With a nav but no header nothing at all is left to do, so this recording must not appear in
  // the list.
  Put(kDir + "/NoInfNav.rec");
  Put(kDir + "/NoInfNav.rec.nav", "nav");
  ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
  EXPECT_EQ(ProcessList(), Lines{"02 " + kDir + "/NoInf.rec"});
}

TEST_F(FileListTest, StateDebugLogsInputsAndFlags) {
  StateDebug = 1;
  QuorrelEnabled = 1;
  TrimwellEnabled = 2;
  TrimwellAvail = 1;
  const std::string rec = kDir + "/Film.rec";
  Put(rec);
  InfSpec inf;
  inf.crypt = 1;
  // These two header flags come back as 1 in the logged inputs, and together with the Trimwell
  // settings they make the strip due.
  inf.scanFlags = tw_ToBeStripped | tw_ScrambledPackets;
  Put(rec + ".inf", MakeInf(inf));
  ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
  // Each recording logs its path, then the inputs read from its header, then the decisions drawn
  // from them; the summary follows at the end of the pass.
  EXPECT_EQ(LogLines(),
            (Lines{rec,
                   "  ...Crypt=1, mvt_HasBeenScanned=0, iqt_DoNotScan=0, tw_HasBeenStripped=0, "
                   "tw_ToBeStripped=1, tw_ScrambledPackets=1",
                   "  ...DoQuorrelScan=1, DoNavScan=1, DoADMove=0, DoStrip=1",
                   "1 file found, 1 file marked for Mvt processing."}));
  // The flags add up from the decisions logged above: 1 for the Quorrel scan, 2 for the nav scan
  // and 8 for the strip give 0b. The move, 4, is not due.
  EXPECT_EQ(ProcessList(), Lines{"0b " + rec});
}

// The counter is a global because the handler is a plain function with no context of its own; each
// row resets it before the pass.
int gIdleEvents = 0;
dword CountIdle(word event, dword param1, dword) {
  if (event == EVT_IDLE) gIdleEvents++;
  // Returning param1 passes the event on unconsumed, so counting does not change what the firmware
  // sees.
  return param1;
}

TEST_F(FileListTest, YieldsToTheFirmwareOncePerRecordingWhenTheWindowIsSuppressed) {
  for (int i = 0; i < 3; i++) Put(kDir + "/R" + std::to_string(i) + ".rec");
  Put(kDir + "/Skip-/S.rec");  // skipped lines yield too: the pass is long either way
  SimSetEventHandler(CountIdle);
  struct Case {
    int suppress, yields;
  };
  // Suppressed, the pass yields once for each line find printed: three recordings plus the skipped
  // one in Skip- give 4. With the window shown no idle event may arrive.
  static const Case kCases[] = {{0, 0}, {1, 4}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.suppress);
    SuppressOSD = c.suppress;
    gIdleEvents = 0;
    ASSERT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
    EXPECT_EQ(gIdleEvents, c.yields);
  }
  // The handler is taken out again so that later tests do not run with it still installed.
  SimSetEventHandler(nullptr);
}

}  // namespace
