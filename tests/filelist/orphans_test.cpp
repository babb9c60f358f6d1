// Orphan removal in a real folder: which sidecars go, which stay, and the log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/recheader/recheader.h"
#include "nav/Orphans.h"
#include "tests/filelist/filelist_fixture.h"

namespace {

using Names = std::vector<std::string>;
const std::string kDir = "/mnt/hd/DataFiles/Films";

TEST_F(FileListTest, OrphanRemovalKeepsEverySidecarWhoseRecordingExists) {
  const std::string ext = GetRecExtension();  // the receiver's own extension
  struct Case {
    const char *name;
    Names files;
    // Sorted names stay sorted inside the log text: the closing quote sorts before '.', so the
    // line for Gone.cut still comes ahead of the one for Gone.cut.bak.
    Names removed;  // sorted
  };
  // The last row holds near misses: Film.bak is no cut list backup, Film.rec.inf.del only contains
  // a sidecar's name, and Film.mpg is a recording that has no sidecars at all.
  const Case kCases[] = {
      {"every kind of sidecar of a present recording",
       {"Film.rec", "Film.rec.inf", "Film.rec.nav", "Film.cut", "Film.cut.bak", "Film.srt",
        "Film.rec.cut.bak"},
       {}},
      {"every kind of sidecar of a missing recording",
       {"Gone.rec.inf", "Gone.rec.nav", "Gone.cut", "Gone.cut.bak", "Gone.srt",
        "Gone.rec.cut.bak"},
       {"Gone.cut", "Gone.cut.bak", "Gone.rec.cut.bak", "Gone.rec.inf", "Gone.rec.nav",
        "Gone.srt"}},
      {"bare sidecar names take the receiver's extension",
       {"Film" + ext, "Film.nav", "Film.inf"},
       {}},
      {".mpg recordings keep theirs, whatever the receiver records",
       {"Clip.mpg", "Clip.mpg.inf", "Clip.mpg.nav", "Clip.cut", "Clip.srt", "Clip.cut.bak"},
       {}},
      {".ts recordings keep theirs", {"Cam.ts", "Cam.ts.nav", "Cam.cut"}, {}},
      {"a sidecar of a .mpg goes with it", {"Old.mpg.inf", "Old.mpg.nav"},
       {"Old.mpg.inf", "Old.mpg.nav"}},
      {"the firmware's temporary recording is never touched",
       {"__temprec__.rec.inf", "__temprec__.rec.nav", "__temprec__.cut"},
       {}},
      {"other files are never touched", {"notes.txt", "Film.bak", "Film.rec.inf.del", "Film.mpg"},
       {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ClearDisk();
    for (const std::string &f : c.files) Put(kDir + "/" + f);
    RemoveOrphans(kDir.c_str());

    // What should be left is derived from the row as files minus removed, so a file that vanishes
    // without being named in removed fails the test.
    Names left = box.List(kDir), expectLeft;
    for (const std::string &f : c.files) {
      if (std::find(c.removed.begin(), c.removed.end(), f) == c.removed.end())
        expectLeft.push_back(f);
    }
    std::sort(expectLeft.begin(), expectLeft.end());
    EXPECT_EQ(left, expectLeft);

    Names logged;
    for (const std::string &f : c.removed) logged.push_back("Removed orphaned '" + kDir + "/" + f + "'");
    Names got = LogLines();
    std::sort(got.begin(), got.end());
    // The whole log is compared, so a removal that goes unlogged, or a line about a file that was
    // kept, fails as well. Sorting makes the order of the removals irrelevant.
    EXPECT_EQ(got, logged);
  }
}

// The two calls differ only in whether Film.rec exists. The single log line at the end also shows
// that the first call removed nothing.
TEST_F(FileListTest, OrphanRemovalKeepsACutListBackupUntilItsRecordingGoes) {
  Put(kDir + "/Film.rec");
  Put(kDir + "/Film.rec.cut.bak");
  RemoveOrphans(kDir.c_str());
  EXPECT_TRUE(Exists(kDir + "/Film.rec.cut.bak"));
  // The recording is deleted behind the code's back, which leaves its backup behind for the second
  // call to find.
  ASSERT_EQ(unlink(box.Host(kDir + "/Film.rec").c_str()), 0);
  RemoveOrphans(kDir.c_str());
  EXPECT_FALSE(Exists(kDir + "/Film.rec.cut.bak"));
  EXPECT_EQ(LogLines(), Names{"Removed orphaned '" + kDir + "/Film.rec.cut.bak'"});
}

TEST_F(FileListTest, OrphanRemovalPassesOverWhatItCannotOpenOrDelete) {
  // No such folder, and a sidecar name on a folder (which unlink refuses).
  RemoveOrphans("/mnt/hd/DataFiles/Nowhere");
  // Empty and null folder names must return without a crash and without a log line, just as a
  // folder that does not exist does.
  RemoveOrphans("");
  RemoveOrphans(nullptr);
  // The name qualifies as an orphan, since there is no Stuck.rec, so the removal is really
  // attempted and has to fail.
  ASSERT_TRUE(box.MakeDir(kDir + "/Stuck.rec.inf"));
  RemoveOrphans(kDir.c_str());
  EXPECT_TRUE(Exists(kDir + "/Stuck.rec.inf"));
  // Only a removal that succeeded is logged; the refused one must not be reported as done.
  EXPECT_TRUE(LogLines().empty());
}

}  // namespace
