// Recordings larger than 2 and 4 GiB (sparse files) in the file list pass and
// in orphan removal: they are listed with their full size and keep their
// sidecars, as any recording does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/FileList.h"
#include "app/Morvantide.h"
#include "nav/Orphans.h"
#include "tests/filelist/filelist_fixture.h"
#include "tests/support/sparse.h"

namespace {

using Names = std::vector<std::string>;
using sparse::kGiB;

const std::string kDir = "/mnt/hd/DataFiles/Films";

// Recording sizes that 32-bit status calls cannot report.
const uint64_t kSizes[] = {3 * kGiB, 4 * kGiB + 188, 9 * kGiB};

// Each sidecar holds its own name as content, so the test notices one that was deleted, emptied or
// swapped with another, and not only one that is missing from the folder.
TEST_F(FileListTest, OrphanRemovalKeepsTheSidecarsOfBigRecordings) {
  struct Case {
    const char *name;
    const char *recording;
    Names sidecars;
  };
  // Sidecars come in two name shapes, and both must lead back to the big file: the whole name plus
  // a suffix (Film.rec.nav) and the stem with another extension (Film.cut, Clip.cut).
  const Case kCases[] = {
      {"receiver recording", "Film.rec",
       {"Film.rec.inf", "Film.rec.nav", "Film.cut", "Film.cut.bak", "Film.srt"}},
      {"copied .mpg", "Clip.mpg", {"Clip.mpg.inf", "Clip.mpg.nav", "Clip.cut"}},
  };
  for (uint64_t size : kSizes) {
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
      ClearDisk();
      // ClearDisk has just emptied the parent folder, so Films must exist again before the sparse
      // file is written straight to its host path.
      ASSERT_TRUE(box.MakeDir(kDir));
      ASSERT_TRUE(sparse::Write(box.Host(kDir + "/" + c.recording), size, {}));
      for (const std::string &s : c.sidecars) Put(kDir + "/" + s, s);
      Put(kDir + "/Gone.rec.nav");  // a real orphan: the removal did run

      RemoveOrphans(kDir.c_str());

      Names want = c.sidecars;
      // Gone.rec.nav is left out of the wanted names, so this one comparison proves both that the
      // sidecars stayed and that the orphan went.
      want.push_back(c.recording);
      std::sort(want.begin(), want.end());
      EXPECT_EQ(box.List(kDir), want);
      for (const std::string &s : c.sidecars) EXPECT_EQ(Get(kDir + "/" + s), s);
      EXPECT_EQ(LogLines(), Names{"Removed orphaned '" + kDir + "/Gone.rec.nav'"});
    }
  }
}

// The sizes are chosen so that a cut to 32 bits shows in TotalFileSize: 3 GiB turns negative when
// signed, 4 GiB + 188 shrinks to 188 and 9 GiB shrinks to 1 GiB.
TEST_F(FileListTest, BigRecordingsAreListedWithTheirFullSize) {
  const dword start = TFTime(2023, 11, 5, 21, 40);
  // The same moment worked out without TF time: whole days since 1970 plus 78000 seconds for
  // 21:40.
  const long startUnix = DaysFromCivil(2023, 11, 5) * 86400 + 21 * 3600 + 40 * 60;
  struct Case {
    const char *name;
    bool withNav;
    long fileTime;  // Unix seconds; before 2004-12-30 it comes from an unset clock
    int flags;      // -1: not listed
    long timeAfter;
  };
  const Case kCases[] = {
      {"no nav: listed for the nav scan", false, 1600000000, 0x02, 1600000000},
      {"with its nav: nothing to do", true, 1600000000, -1, 1600000000},
      {"time stamp of an unset clock comes from the header", false, 0, 0x02, startUnix},
  };
  for (uint64_t size : kSizes) {
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
      ClearDisk();
      const std::string rec = kDir + "/Film.rec";
      ASSERT_TRUE(box.MakeDir(kDir));
      ASSERT_TRUE(sparse::Write(box.Host(rec), size, {}));
      InfSpec inf;
      inf.startTime = start;
      const std::string header = MakeInf(inf);
      Put(rec + ".inf", header);
      Put(kDir + "/Film.cut", "cut");
      if (c.withNav) Put(rec + ".nav", "nav");
      Put(kDir + "/Gone.rec.inf");  // an orphan in the same folder
      // The stamp is set after the recording is written, because writing gives the file the
      // current time.
      SetFileTime(rec, c.fileTime);

      // The search starts one folder above the recording, so Film.rec is reached by recursion. The
      // result is 1 even when nothing ends up listed.
      ASSERT_EQ(BuildFileList("/mnt/hd/DataFiles", 1, 0), 1);

      if (c.flags < 0) {
        EXPECT_TRUE(ProcessList().empty());
        EXPECT_EQ(NrOfFilesToProcess, 0);
        EXPECT_EQ(TotalFileSize, 0u);
      } else {
        // A line is the flags as two hex digits, a blank and the box path, so 0x02 gives "02
        // /mnt/hd/DataFiles/Films/Film.rec".
        char want[600];
        snprintf(want, sizeof want, "%02x %s", c.flags, rec.c_str());
        EXPECT_EQ(ProcessList(), Names{want});
        EXPECT_EQ(NrOfFilesToProcess, 1);
        EXPECT_EQ(TotalFileSize, size);
      }
      EXPECT_EQ(sparse::Size(box.Host(rec)), (int64_t)size);
      EXPECT_EQ(sparse::ModTime(box.Host(rec)), c.timeAfter);
      // Correcting the time stamp changes only the recording's file time; the header it was read
      // from must stay the same byte for byte.
      EXPECT_EQ(Get(rec + ".inf"), header);
      EXPECT_EQ(Get(kDir + "/Film.cut"), "cut");
      EXPECT_EQ(Exists(rec + ".nav"), c.withNav);
      EXPECT_FALSE(Exists(kDir + "/Gone.rec.inf"));
      Names log = LogLines();
      ASSERT_FALSE(log.empty());
      // Only the last line is compared, since the orphan's removal and a corrected time stamp may
      // be logged before the summary.
      EXPECT_EQ(log.back(), c.flags < 0 ? "1 file found, 0 files marked for Mvt processing."
                                        : "1 file found, 1 file marked for Mvt processing.");
    }
  }
}

}  // namespace
