// Helpers of the per-file pipeline on real files: playback and recording
// checks by inode, the stripping tool's presence, the scanned flag, the move
// to the auto-descramble folder and the size texts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/Tools.h"
#include "lib/recheader/recheader.h"
#include "sim/host.h"
#include "tests/filelist/filelist_fixture.h"

namespace {

using Names = std::vector<std::string>;
const std::string kDir = "/mnt/hd/DataFiles";

// The unit is picked from the exact byte count, before rounding. So 1048575 bytes, one short of 1
// MB, stays in kB and prints as "1024.0 kB" instead of moving up to "1.0 MB". In the same way 1000
// GB stays in GB, as it is below 1024 GB.
TEST(FileSizeToString, PicksTheUnitAndOneDecimal) {
  struct Case {
    uint64_t size;
    const char *text;
  };
  static const Case kCases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 kB"},
      {1536, "1.5 kB"},
      {(1ull << 20) - 1, "1024.0 kB"},
      {1ull << 20, "1.0 MB"},
      {(1ull << 20) * 700 + (1ull << 19), "700.5 MB"},
      {(1ull << 30) * 3 / 2, "1.5 GB"},
      {(1ull << 30) * 1000, "1000.0 GB"},
      {1ull << 40, "1.0 TB"},
      {(1ull << 40) * 9 / 4, "2.2 TB"},  // 2.25 printed with one decimal
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    char out[24];
    // The buffer starts without a terminator, so the comparison succeeds only if the call writes
    // its own end of string.
    memset(out, 'X', sizeof out);
    FileSizeToString(c.size, out);
    EXPECT_STREQ(out, c.text);
  }
  FileSizeToString(1, nullptr);  // nothing to write into: no crash
}

TEST_F(FileListTest, PlaybackIsRecognisedByTheHeadersInode) {
  const std::string rec = kDir + "/Film.rec";
  Put(rec);
  Put(rec + ".inf", MakeInf(InfSpec{}));
  Put(kDir + "/Other.rec");
  Put(kDir + "/Other.rec.inf", MakeInf(InfSpec{}));
  // A second name for the same header: the same recording.
  ASSERT_EQ(link(box.Host(rec + ".inf").c_str(), box.Host(kDir + "/Alias.rec.inf").c_str()), 0);
  struct Case {
    const char *name;
    const char *played;  // box path given to the simulator
    byte mode;
    std::string asked;
    int expected;
  };
  // The same file is given to the simulator with different play modes: 2, 5 and 7 count as
  // playback, 1, 3 and 4 do not. The alias row has a played path that differs from the asked one
  // and still expects 1, because both headers are one inode; a comparison of names would fail
  // there.
  const Case kCases[] = {
      {"playing", "/mnt/hd/DataFiles/Film.rec", 2, rec, 1},
      {"asked by its header", "/mnt/hd/DataFiles/Film.rec", 2, rec + ".inf", 1},
      {"play mode 5", "/mnt/hd/DataFiles/Film.rec", 5, rec, 1},
      {"play mode 7", "/mnt/hd/DataFiles/Film.rec", 7, rec, 1},
      {"play mode 1", "/mnt/hd/DataFiles/Film.rec", 1, rec, 0},
      {"play mode 3", "/mnt/hd/DataFiles/Film.rec", 3, rec, 0},
      {"play mode 4", "/mnt/hd/DataFiles/Film.rec", 4, rec, 0},
      {"another recording", "/mnt/hd/DataFiles/Other.rec", 2, rec, 0},
      {"same header under another name", "/mnt/hd/DataFiles/Alias.rec", 2, rec, 1},
      {"nothing played", nullptr, 0, rec, 0},
      {"empty path", "/mnt/hd/DataFiles/Film.rec", 2, "", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case sets the player state anew, so the row with a null path also clears what the row
    // before it left behind.
    SimSetPlaying(c.played, c.mode);
    EXPECT_EQ(isPlayback(c.asked.c_str()), c.expected);
  }
  SimSetPlaying(nullptr, 0);
  EXPECT_EQ(isPlayback(nullptr), 0);
}

TEST_F(FileListTest, RecordingIsRecognisedInEverySlotOfTheModel) {
  const std::string rec = kDir + "/Live.rec";
  Put(rec);
  Put(kDir + "/Other.rec");
  EXPECT_EQ(isRecording(rec.c_str()), 0);
  // Each pass clears its slot again before the next one starts. The result for slot 1 therefore
  // cannot come from a recording still set in slot 0.
  for (int slot : {0, 1}) {
    SCOPED_TRACE(slot);
    SimSetRecording(slot, rec.c_str(), 0, 0);
    EXPECT_EQ(isRecording(rec.c_str()), 1);
    EXPECT_EQ(isRecording((kDir + "/Other.rec").c_str()), 0);
    SimSetRecording(slot, nullptr, 0, 0);
    EXPECT_EQ(isRecording(rec.c_str()), 0);
  }
  EXPECT_EQ(isRecording((kDir + "/Missing.rec").c_str()), 0);
  EXPECT_EQ(isRecording(""), 0);
}

TEST_F(FileListTest, TrimwellIsFoundAndMadeExecutable) {
  const std::string tool = "/mnt/hd/ProgramFiles/Trimwell";
  EXPECT_EQ(hasTrimwell(), 0);
  Put(tool, "#!/bin/sh\n");
  // The file is given no execute bit, so the mode checked below can only come from hasTrimwell()
  // itself.
  ASSERT_EQ(chmod(box.Host(tool).c_str(), 0600), 0);
  EXPECT_EQ(hasTrimwell(), 1);
  struct stat st;
  ASSERT_EQ(stat(box.Host(tool).c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions. 0555 is read and execute for
  // everybody, so the owner's write bit from 0600 must be gone too.
  EXPECT_EQ(st.st_mode & 07777, 0555u);
}

TEST_F(FileListTest, ScannedFlagLeavesTheOtherFlags) {
  // The start values are no flag, two unrelated flags, the low five bits without the scanned flag,
  // and the scanned flag alone. The last one shows that setting it twice changes nothing.
  static const byte kBefore[] = {0, iqt_DoNotScan | tw_ToBeStripped, 0x1F & ~mvt_HasBeenScanned,
                                 mvt_HasBeenScanned};
  const std::string rec = kDir + "/Film.rec";
  Put(rec);
  for (byte before : kBefore) {
    SCOPED_TRACE(before);
    InfSpec inf;
    inf.scanFlags = before;
    inf.crypt = 3;
    Put(rec + ".inf", MakeInf(inf));
    SetMvtScannedFlag(rec.c_str());
    std::string after = Get(rec + ".inf");
    inf.scanFlags = before | mvt_HasBeenScanned;
    // The whole file is compared with a header built afresh that differs only in the scanned flag,
    // so a change to any other byte fails as well, the crypt value of 3 included.
    EXPECT_EQ(after, MakeInf(inf));
  }
  // No header: none is made.
  SetMvtScannedFlag((kDir + "/NoInf.rec").c_str());
  EXPECT_FALSE(Exists(kDir + "/NoInf.rec.inf"));
}

TEST_F(FileListTest, MoveToAutoDescrambleTakesTheSetAlong) {
  const std::string ad = kDir + "/AutoDescramble";
  struct Case {
    const char *name;
    bool adFolder;
    Names inAD;       // already there
    const char *path; // given
    Names adAfter, dirAfter;
  };
  // The number is chosen once for the whole set: only "Film.rec" is taken in the target folder,
  // yet the header, .nav and .cut files all become "Film-2" too, so that they still belong to
  // their recording.
  const Case kCases[] = {
      {"into the folder", true, {}, "/mnt/hd/DataFiles/Sub/Film.rec",
       {"Film.cut", "Film.rec", "Film.rec.inf", "Film.rec.nav"}, {}},
      {"a taken name is numbered", true, {"Film.rec"}, "/mnt/hd/DataFiles/Sub/Film.rec",
       {"Film-2.cut", "Film-2.rec", "Film-2.rec.inf", "Film-2.rec.nav", "Film.rec"}, {}},
      {"no folder: nothing moves", false, {}, "/mnt/hd/DataFiles/Sub/Film.rec", {},
       {"Film.cut", "Film.rec", "Film.rec.inf", "Film.rec.nav"}},
      {"no '/' in the path: left alone", true, {}, "Film.rec", {},
       {"Film.cut", "Film.rec", "Film.rec.inf", "Film.rec.nav"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same four files, as the case before may have moved them away.
    ClearDisk();
    for (const char *f : {"Film.rec", "Film.rec.inf", "Film.rec.nav", "Film.cut"})
      Put(kDir + "/Sub/" + f);
    if (c.adFolder) {
      ASSERT_TRUE(box.MakeDir(ad));
    }
    for (const std::string &f : c.inAD) Put(ad + "/" + f, "old");
    // 1 exactly when the recording left its folder.
    EXPECT_EQ(MoveToAutoDescramble(c.path), c.dirAfter.empty() ? 1 : 0);
    EXPECT_EQ(box.List(ad), c.adAfter);
    EXPECT_EQ(box.List(kDir + "/Sub"), c.dirAfter);
    // The file that already had the name must keep its own content, which shows it was not
    // overwritten by the move.
    for (const std::string &f : c.inAD) EXPECT_EQ(Get(ad + "/" + f), "old");
  }
  EXPECT_EQ(MoveToAutoDescramble(nullptr), 0);
}

}  // namespace
