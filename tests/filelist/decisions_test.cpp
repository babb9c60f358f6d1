// Which recordings the file list builder lists, with which action flags: one
// recording per case on a real disk folder, the real busybox find, the real
// header bytes; the process list and the files afterwards are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FileList.h"
#include "app/Morvantide.h"
#include "app/Settings.h"
#include "lib/recheader/recheader.h"
#include "tests/filelist/filelist_fixture.h"

namespace {

enum Nav { NAV_ABSENT, NAV_PRESENT, NAV_EMPTY };

constexpr byte S = mvt_HasBeenScanned, D = iqt_DoNotScan, HBS = tw_HasBeenStripped,
               TBS = tw_ToBeStripped;
constexpr int NOT_LISTED = -1;

struct Case {
  const char *name;
  const char *folder;  // below /mnt/hd/DataFiles, "" for the folder itself
  byte crypt, scanFlags;
  Nav nav;
  bool radio, ciPlus;
  int quorrel, trimwell, trimwellAvail;
  int flags;  // expected process-list flags, or NOT_LISTED
};

const Case kCases[] = {
    // nav scan: only for a TV recording without a usable nav
    {"clear, no nav", "", 0, 0, NAV_ABSENT, false, false, 0, 0, 0, 0x02},
    {"clear, nav present", "", 0, 0, NAV_PRESENT, false, false, 0, 0, 0, NOT_LISTED},
    {"clear, empty nav", "", 0, 0, NAV_EMPTY, false, false, 0, 0, 0, 0x02},
    {"radio, no nav", "", 0, 0, NAV_ABSENT, true, false, 0, 0, 0, NOT_LISTED},
    {"radio, empty nav", "", 0, 0, NAV_EMPTY, true, false, 1, 0, 0, NOT_LISTED},
    {"scanned, no nav", "", 0, S, NAV_ABSENT, false, false, 1, 0, 0, 0x02},

    // encryption scan: Quorrel on, marked encrypted, never scanned, not protected
    {"encrypted, Quorrel 1", "", 1, 0, NAV_PRESENT, false, false, 1, 0, 0, 0x01},
    {"encrypted, Quorrel 2", "", 1, 0, NAV_PRESENT, false, false, 2, 0, 0, 0x01},
    {"encrypted, Quorrel on, no nav", "", 1, 0, NAV_ABSENT, false, false, 1, 0, 0, 0x03},
    {"encrypted, Quorrel off, no nav", "", 1, 0, NAV_ABSENT, false, false, 0, 0, 0, 0x02},
    {"encrypted, Quorrel off, nav", "", 1, 0, NAV_PRESENT, false, false, 0, 0, 0, NOT_LISTED},
    {"formerly encrypted (2)", "", 2, 0, NAV_PRESENT, false, false, 1, 0, 0, 0x01},
    {"partly encrypted (3)", "", 3, 0, NAV_PRESENT, false, false, 1, 0, 0, 0x01},
    {"encrypted, already scanned", "", 1, S, NAV_PRESENT, false, false, 1, 0, 0, NOT_LISTED},
    {"encrypted radio", "", 1, 0, NAV_ABSENT, true, false, 1, 0, 0, 0x01},

    // auto-descramble move: Quorrel on, never scanned, do-not-scan set
    {"do-not-scan, Quorrel on", "", 1, D, NAV_PRESENT, false, false, 1, 0, 0, 0x04},
    {"do-not-scan, clear, Quorrel on", "", 0, D, NAV_PRESENT, false, false, 1, 0, 0, 0x04},
    {"do-not-scan, Quorrel on, no nav", "", 1, D, NAV_ABSENT, false, false, 1, 0, 0, 0x06},
    {"do-not-scan, Quorrel off, no nav", "", 1, D, NAV_ABSENT, false, false, 0, 0, 0, 0x02},
    {"do-not-scan, Quorrel off, nav", "", 1, D, NAV_PRESENT, false, false, 0, 0, 0, NOT_LISTED},
    // scanned and do-not-scan: no scan, no move, the nav is not even looked at
    {"scanned + do-not-scan, no nav", "", 1, S | D, NAV_ABSENT, false, false, 1, 0, 0, NOT_LISTED},
    {"scanned + do-not-scan, empty nav", "", 0, S | D, NAV_EMPTY, false, false, 1, 0, 0,
     NOT_LISTED},
    {"scanned + do-not-scan, strip 2", "", 0, S | D, NAV_ABSENT, false, false, 1, 2, 1, 0x08},

    // folders the firmware works on itself
    {"AutoDescramble, encrypted, no nav", "AutoDescramble", 1, 0, NAV_ABSENT, false, false, 1, 0,
     0, NOT_LISTED},
    {"AutoDescramble, do-not-scan", "AutoDescramble", 0, D, NAV_ABSENT, false, false, 1, 0, 0,
     NOT_LISTED},
    {"AutoDescramble, strip 2", "AutoDescramble", 0, 0, NAV_ABSENT, false, false, 1, 2, 1, 0x08},
    {"TimeShift, no nav", "TimeShift", 0, 0, NAV_ABSENT, false, false, 0, 0, 0, NOT_LISTED},
    {"TimeShift, strip 2 never stripped", "TimeShift", 0, 0, NAV_ABSENT, false, false, 0, 2, 1,
     0x08},
    {"subfolder, no nav", "Films/2024", 0, 0, NAV_ABSENT, false, false, 0, 0, 0, 0x02},
    {"folder name ending in a hyphen", "Films-", 1, 0, NAV_ABSENT, false, false, 1, 2, 1,
     NOT_LISTED},
    {"hyphen inside a folder name", "Films-old/a", 0, 0, NAV_ABSENT, false, false, 0, 0, 0, 0x02},

    // stripping mode 1: queued recordings only
    {"strip 1, queued", "", 0, TBS, NAV_PRESENT, false, false, 0, 1, 1, 0x08},
    {"strip 1, not queued", "", 0, 0, NAV_PRESENT, false, false, 0, 1, 1, NOT_LISTED},
    {"strip 1, queued, no tool", "", 0, TBS, NAV_PRESENT, false, false, 0, 1, 0, NOT_LISTED},
    {"strip 1, queued, encrypted, Quorrel off", "", 1, TBS, NAV_PRESENT, false, false, 0, 1, 1,
     NOT_LISTED},
    {"strip 1, queued, encrypted, scan due", "", 1, TBS, NAV_PRESENT, false, false, 1, 1, 1, 0x09},
    {"strip 1, queued, formerly encrypted", "", 2, TBS, NAV_PRESENT, false, false, 0, 1, 1, 0x08},
    {"strip 1, queued, partly encrypted", "", 3, TBS, NAV_PRESENT, false, false, 0, 1, 1,
     NOT_LISTED},
    {"strip 1, queued, no nav", "", 0, TBS, NAV_ABSENT, false, false, 0, 1, 1, 0x0a},
    // stripping mode 2: everything not yet stripped
    {"strip 2, never stripped", "", 0, 0, NAV_PRESENT, false, false, 0, 2, 1, 0x08},
    {"strip 2, stripped", "", 0, HBS, NAV_PRESENT, false, false, 0, 2, 1, NOT_LISTED},
    {"strip 2, no tool", "", 0, 0, NAV_PRESENT, false, false, 0, 2, 0, NOT_LISTED},
    {"strip 2, encrypted, scanned", "", 1, S, NAV_PRESENT, false, false, 1, 2, 1, NOT_LISTED},
    {"strip 2, encrypted, scan due", "", 1, 0, NAV_ABSENT, false, false, 2, 2, 1, 0x0b},
    {"strip 0, queued", "", 0, TBS, NAV_PRESENT, false, false, 0, 0, 1, NOT_LISTED},

    // CI+ recordings are never listed for a nav scan alone
    {"CI+, no nav, never scanned", "", 0, 0, NAV_ABSENT, false, true, 0, 0, 0, NOT_LISTED},
    {"CI+, no nav, scanned", "", 0, S, NAV_ABSENT, false, true, 0, 0, 0, NOT_LISTED},
    {"CI+, no nav, due for stripping", "", 0, 0, NAV_ABSENT, false, true, 0, 2, 1, NOT_LISTED},
    {"CI+, nav present, due for stripping", "", 0, 0, NAV_PRESENT, false, true, 0, 2, 1, 0x08},
    {"CI+, encrypted, scan due", "", 1, 0, NAV_ABSENT, false, true, 1, 0, 0, 0x03},
    {"CI+, do-not-scan, move due", "", 0, D, NAV_ABSENT, false, true, 1, 0, 0, 0x06},
};

TEST_F(FileListTest, FlagsAndListingOverEveryInput) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ClearDisk();
    std::string dir = std::string("/mnt/hd/DataFiles") + (c.folder[0] ? "/" : "") + c.folder;
    std::string rec = dir + "/Film.rec";
    InfSpec inf;
    inf.crypt = c.crypt;
    inf.scanFlags = c.scanFlags;
    inf.serviceType = c.radio ? 1 : 0;
    inf.ciPlus = c.ciPlus ? 1 : 0;
    inf.startTime = TFTime(2024, 3, 1, 20, 15);
    Put(rec, std::string(188 * 10, 'G'));
    Put(rec + ".inf", MakeInf(inf));
    if (c.nav == NAV_PRESENT) Put(rec + ".nav", std::string(64, 'N'));
    if (c.nav == NAV_EMPTY) Put(rec + ".nav", "");
    QuorrelEnabled = c.quorrel;
    TrimwellEnabled = c.trimwell;
    TrimwellAvail = c.trimwellAvail;

    ASSERT_EQ(BuildFileList("/mnt/hd/DataFiles", 1, 0), 1);

    std::vector<std::string> list = ProcessList();
    const bool hyphenFolder = std::string(c.folder).back() == '-';
    if (c.flags == NOT_LISTED) {
      EXPECT_TRUE(list.empty()) << list[0];
      EXPECT_EQ(NrOfFilesToProcess, 0);
      EXPECT_EQ(TotalFileSize, 0u);
    } else {
      char want[600];
      snprintf(want, sizeof want, "%02x %s", c.flags, rec.c_str());
      EXPECT_EQ(list, std::vector<std::string>{want});
      EXPECT_EQ(NrOfFilesToProcess, 1);
      EXPECT_EQ(TotalFileSize, 188u * 10);
    }
    EXPECT_EQ(FileSizeProcessed, 0u);
    std::vector<std::string> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), hyphenFolder ? "0 files found, 0 files marked for Mvt processing."
                          : c.flags == NOT_LISTED
                              ? "1 file found, 0 files marked for Mvt processing."
                              : "1 file found, 1 file marked for Mvt processing.");

    // An empty nav is deleted when it is looked at, that is unless the
    // recording is scanned and protected (or not looked at all).
    if (c.nav == NAV_EMPTY) {
      bool asked = !hyphenFolder && (c.scanFlags & (S | D)) != (S | D);
      EXPECT_EQ(Exists(rec + ".nav"), !asked);
    }
    // A never-scanned CI+ recording passed over is told once and marked.
    bool ciIgnored = c.ciPlus && c.flags == NOT_LISTED && !(c.scanFlags & (S | D));
    std::vector<std::string> ci = Matching(log, "might be a CI+ recording");
    if (ciIgnored) {
      EXPECT_EQ(ci, std::vector<std::string>{"'" + rec + "' might be a CI+ recording. Ignoring it."});
      EXPECT_EQ(ScanFlagsOf(rec), c.scanFlags | S);
    } else {
      EXPECT_TRUE(ci.empty());
      EXPECT_EQ(ScanFlagsOf(rec), c.scanFlags);
    }
  }
}

// The decision functions on their own agree with the table for a few rows, so
// that a fault shows whether it lies in the decision or in the pass.
TEST_F(FileListTest, DecisionFunctionsAlone) {
  Put("/mnt/hd/DataFiles/A.rec");
  Put("/mnt/hd/DataFiles/A.rec.inf", MakeInf(InfSpec{}));
  QuorrelEnabled = 1;
  EXPECT_EQ(FileListFlags("/mnt/hd/DataFiles/A.rec", 1, 0, 0, 0, 0), DoQuorrelScan | DoNavScan);
  EXPECT_EQ(FileListFlags("/mnt/hd/DataFiles/A.rec", 0, 0, D, 0, 0), DoNavScan | DoADMove);
  EXPECT_EQ(FileListFlags("/mnt/hd/DataFiles/A.rec", 1, S, D, 0, 0), 0);
  Put("/mnt/hd/DataFiles/A.rec.nav", "nav");
  EXPECT_EQ(FileListFlags("/mnt/hd/DataFiles/A.rec", 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(FileListShouldList("/mnt/hd/DataFiles/A.rec", 0, 0, 0), 0);
  EXPECT_EQ(FileListShouldList("/mnt/hd/DataFiles/A.rec", DoNavScan, 0, 0), 1);
  EXPECT_EQ(FileListShouldList("/mnt/hd/DataFiles/A.rec", DoStrip, 0, 0), 1);
}

}  // namespace
