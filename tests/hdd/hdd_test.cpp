// Recording file operations on real files in a temporary box root: taking
// names apart, free names, moving and renaming whole file sets, use by
// playback and recording slots, file-name repair and the small file queries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lib/hdd/hdd.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

// A fresh box root per test with the recordings folder and a target folder.
class HddTest : public BoxHostTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/Target"));
  }
  std::string Host(const std::string &p) const { return box.Host(p); }
  void MkDir(const std::string &p) { ASSERT_TRUE(box.MakeDir(p)); }
  void Reset(const std::string &p) {
    ASSERT_TRUE(RemoveTree(Host(p)));
    MkDir(p);
  }
  // Writes a file whose content names it, so a move can be traced by content.
  void Put(const std::string &p, const std::string &content = "") {
    ASSERT_TRUE(box.WriteFile(p, content.empty() ? p : content));
  }
  std::string Get(const std::string &p) const { return box.ReadFile(p); }
  bool Exists(const std::string &p) const { return box.Exists(p); }
  std::vector<std::string> List(const std::string &p) const { return box.List(p); }
};

using Names = std::vector<std::string>;

// ---------------------------------------------------------------- SeparateFileNameComponents

TEST(SeparateFileNameComponents, SplitsEveryMemberOfAFileSet) {
  struct Case {
    const char *in, *folder, *name, *ext;
    int number, isRec, isDel;
  };
  static const Case kCases[] = {
      {"/mnt/hd/DataFiles/Film.rec", "/mnt/hd/DataFiles/", "Film", ".rec", 0, 1, 0},
      {"Film.rec", "", "Film", ".rec", 0, 1, 0},
      // sidecar names yield their recording
      {"/a/Film.rec.inf", "/a/", "Film", ".rec", 0, 1, 0},
      {"/a/Film.mpg.nav", "/a/", "Film", ".mpg", 0, 1, 0},
      {"/a/Film.ts.inf", "/a/", "Film", ".ts", 0, 1, 0},
      {"/a/Film.cut", "/a/", "Film", ".cut", 0, 0, 0},
      {"/a/Film.cut.bak", "/a/", "Film.cut", ".bak", 0, 0, 0},
      // the deleted marker, also behind a sidecar ending
      {"/a/Film.rec.del", "/a/", "Film", ".rec", 0, 1, 1},
      {"/a/Film-2.rec.nav.del", "/a/", "Film", ".rec", 2, 1, 1},
      // number suffixes: one digit 1-9 only
      {"Show-3.rec", "", "Show", ".rec", 3, 1, 0},
      {"Film-12.rec", "", "Film-12", ".rec", 0, 1, 0},
      {"Film-0.rec", "", "Film-0", ".rec", 0, 1, 0},
      {"A-5.rec", "", "A", ".rec", 5, 1, 0},
      {"-5.rec", "", "-5", ".rec", 0, 1, 0},
      // not recordings
      {"/a/notes.txt", "/a/", "notes", ".txt", 0, 0, 0},
      {"/a/b.c/README", "/a/b.c/", "README", "", 0, 0, 0},
      {"/a/Film.rec.txt", "/a/", "Film.rec", ".txt", 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.in);
    char folder[512], name[128], ext[128];
    int number = -1, isRec = -1, isDel = -1;
    memset(folder, 'X', sizeof folder);
    memset(name, 'X', sizeof name);
    memset(ext, 'X', sizeof ext);
    SeparateFileNameComponents(c.in, folder, name, ext, &number, &isRec, &isDel);
    EXPECT_STREQ(folder, c.folder);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(ext, c.ext);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(isRec, c.isRec);
    EXPECT_EQ(isDel, c.isDel);
  }
}

TEST(SeparateFileNameComponents, OptionalOutputsAndRejectedInputs) {
  char name[128] = "untouched";
  SeparateFileNameComponents("/a/Show-3.rec", nullptr, name, nullptr, nullptr, nullptr, nullptr);
  // without a number output the suffix stays on the name
  EXPECT_STREQ(name, "Show-3");

  strcpy(name, "untouched");
  int number = 7;
  SeparateFileNameComponents("", nullptr, name, nullptr, &number, nullptr, nullptr);
  SeparateFileNameComponents(nullptr, nullptr, name, nullptr, &number, nullptr, nullptr);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(number, 7);
  SeparateFileNameComponents("/a/Film.rec", nullptr, nullptr, nullptr, &number, nullptr, nullptr);
  EXPECT_EQ(number, 7);
}

TEST(SeparateFileNameComponents, OverlongNamesAreClampedToTheirBuffers) {
  std::string longName = "/a/" + std::string(300, 'n') + ".rec";
  char folder[512], ext[128];
  char name[129];
  name[128] = 'Z';  // guard byte just past the 128 the call may use
  SeparateFileNameComponents(longName.c_str(), folder, name, ext, nullptr, nullptr, nullptr);
  EXPECT_EQ(strlen(name), 127u);
  EXPECT_EQ(name[128], 'Z');
}

// ---------------------------------------------------------------- MakeUniqueFileName

TEST_F(HddTest, MakeUniqueFileNamePicksTheFirstFreeName) {
  struct Case {
    const char *name;
    Names existing;
    const char *expected;
  };
  static const Case kCases[] = {
      {"Film.rec", {}, "Film.rec"},
      {"Film.rec", {"Film.rec"}, "Film-2.rec"},
      {"Film.rec", {"Film.rec", "Film-2.rec"}, "Film-3.rec"},
      // a number in the name: the plain name first, then on from that number
      {"Film-5.rec", {}, "Film.rec"},
      {"Film-5.rec", {"Film.rec"}, "Film-5.rec"},
      {"Film-5.rec", {"Film.rec", "Film-5.rec"}, "Film-6.rec"},
      // a header name yields its recording's name
      {"Film.rec.inf", {}, "Film.rec"},
      {"Film.rec.inf", {"Film.rec"}, "Film-2.rec"},
      {"Film.rec.del", {"Film.rec.del"}, "Film-2.rec.del"},
      // only the name itself is tested
      {"Film.rec", {"Film.rec.inf", "Film.cut"}, "Film.rec"},
      // a dangling link holds its name ("@" marks a link to nowhere)
      {"Film.rec", {"@Film.rec"}, "Film-2.rec"},
      {"Film.rec", {"Film.rec", "@Film-2.rec"}, "Film-3.rec"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Reset("/mnt/hd/DataFiles/u");
    for (const std::string &e : c.existing) {
      if (e[0] == '@') {
        ASSERT_EQ(symlink("Nowhere", Host("/mnt/hd/DataFiles/u/" + e.substr(1)).c_str()), 0);
      } else {
        Put("/mnt/hd/DataFiles/u/" + e);
      }
    }
    char buf[512];
    snprintf(buf, sizeof buf, "/mnt/hd/DataFiles/u/%s", c.name);
    MakeUniqueFileName(buf);
    EXPECT_EQ(std::string(buf), std::string("/mnt/hd/DataFiles/u/") + c.expected);
  }
}

// ---------------------------------------------------------------- HDD_Move

static const char *const kSidecarsOfFilm[] = {"Film.rec.inf", "Film.rec.nav", "Film.cut",
                                              "Film.cut.bak", "Film.srt"};

TEST_F(HddTest, MoveTakesEverySidecarAlong) {
  Put("/mnt/hd/DataFiles/Film.rec");
  for (const char *s : kSidecarsOfFilm) Put(std::string("/mnt/hd/DataFiles/") + s);
  Put("/mnt/hd/DataFiles/Other.rec.inf");

  EXPECT_EQ(HDD_Move("Film.rec", "/mnt/hd/DataFiles", "/mnt/hd/DataFiles/Target"), 1);

  EXPECT_EQ(List("/mnt/hd/DataFiles/Target"),
            (Names{"Film.cut", "Film.cut.bak", "Film.rec", "Film.rec.inf", "Film.rec.nav",
                   "Film.srt"}));
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/Film.rec"), "/mnt/hd/DataFiles/Film.rec");
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/Film.cut.bak"), "/mnt/hd/DataFiles/Film.cut.bak");
  EXPECT_EQ(List("/mnt/hd/DataFiles"), (Names{"Other.rec.inf", "Target"}));
}

TEST_F(HddTest, MoveIntoAFolderThatHoldsTheNameNumbersTheWholeSet) {
  Put("/mnt/hd/DataFiles/Film.rec");
  for (const char *s : kSidecarsOfFilm) Put(std::string("/mnt/hd/DataFiles/") + s);
  Put("/mnt/hd/DataFiles/Target/Film.rec", "old recording");
  Put("/mnt/hd/DataFiles/Target/Film.rec.inf", "old header");

  // Folder kinds: TAP folder and Linux folder with trailing '/'.
  EXPECT_EQ(HDD_Move("Film.rec", "/DataFiles/", "/mnt/hd/DataFiles/Target/"), 1);

  EXPECT_EQ(List("/mnt/hd/DataFiles/Target"),
            (Names{"Film-2.cut", "Film-2.cut.bak", "Film-2.rec", "Film-2.rec.inf",
                   "Film-2.rec.nav", "Film-2.srt", "Film.rec", "Film.rec.inf"}));
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/Film.rec"), "old recording");
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/Film.rec.inf"), "old header");
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/Film-2.rec.inf"), "/mnt/hd/DataFiles/Film.rec.inf");
}

TEST_F(HddTest, MoveNeverReplacesAStraySidecarInTheTarget) {
  // The target has no Film.rec, but an unrelated Film.cut and Film-2.rec.nav:
  // the set goes to the first number at which none of its names is taken.
  Put("/mnt/hd/DataFiles/Film.rec");
  Put("/mnt/hd/DataFiles/Film.rec.nav");
  Put("/mnt/hd/DataFiles/Film.cut");
  Put("/mnt/hd/DataFiles/Target/Film.cut", "stray cut list");
  Put("/mnt/hd/DataFiles/Target/Film-2.rec.nav", "stray nav");

  EXPECT_EQ(HDD_Move("Film.rec", "/mnt/hd/DataFiles", "/mnt/hd/DataFiles/Target"), 1);

  EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/Film.cut"), "stray cut list");
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/Film-2.rec.nav"), "stray nav");
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/Film-3.rec"), "/mnt/hd/DataFiles/Film.rec");
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/Film-3.rec.nav"), "/mnt/hd/DataFiles/Film.rec.nav");
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/Film-3.cut"), "/mnt/hd/DataFiles/Film.cut");
  EXPECT_EQ(List("/mnt/hd/DataFiles"), (Names{"Target"}));
}

TEST_F(HddTest, MoveCarriesMarkersSuffixesAndOnlyRecordingsHaveSidecars) {
  struct Case {
    const char *name;
    Names files;     // in the source folder, the first is the one moved
    int result;
    Names target;    // afterwards in the target folder
    Names leftover;  // afterwards in the source folder (besides Target)
  };
  static const Case kCases[] = {
      {"Film.rec.del",
       {"Film.rec.del", "Film.rec.inf.del", "Film.rec.nav.del", "Film.cut.del", "Film.srt.del",
        "Film.rec.inf"},
       1,
       {"Film.cut.del", "Film.rec.del", "Film.rec.inf.del", "Film.rec.nav.del", "Film.srt.del"},
       {"Film.rec.inf"}},
      // The sidecars are found under the recording's suffix; the target name is
      // made unique from the plain name, so in an empty folder the set arrives
      // without its number, and the unrelated Show.* files stay behind.
      {"Show-3.rec",
       {"Show-3.rec", "Show-3.rec.inf", "Show-3.cut", "Show.rec.inf", "Show.cut"},
       1,
       {"Show.cut", "Show.rec", "Show.rec.inf"},
       {"Show.cut", "Show.rec.inf"}},
      {"Clip.ts", {"Clip.ts", "Clip.ts.nav", "Clip.srt"}, 1, {"Clip.srt", "Clip.ts", "Clip.ts.nav"}, {}},
      // not a recording: moved on its own, reported as false
      {"notes.txt", {"notes.txt", "notes.txt.inf", "notes.cut"}, 0, {"notes.txt"},
       {"notes.cut", "notes.txt.inf"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Reset("/mnt/hd/DataFiles");
    MkDir("/mnt/hd/DataFiles/Target");
    for (const std::string &f : c.files) Put("/mnt/hd/DataFiles/" + f);
    EXPECT_EQ(HDD_Move(c.name, "/mnt/hd/DataFiles", "/mnt/hd/DataFiles/Target"), c.result);
    EXPECT_EQ(List("/mnt/hd/DataFiles/Target"), c.target);
    Names left = c.leftover;
    left.push_back("Target");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(List("/mnt/hd/DataFiles"), left);
  }
}

TEST_F(HddTest, MoveOfANumberedRecordingTakesItsOwnSidecars) {
  struct Case {
    const char *name;
    Names targetBefore;
    const char *newBase;  // name of the set in the target afterwards
  };
  static const Case kCases[] = {
      {"empty target: the plain name is free", {}, "Show"},
      {"plain name taken: the number is kept", {"Show.rec"}, "Show-3"},
      {"plain and own number taken", {"Show.rec", "Show-3.rec"}, "Show-4"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Reset("/mnt/hd/DataFiles");
    MkDir("/mnt/hd/DataFiles/Target");
    for (const std::string &f : c.targetBefore) Put("/mnt/hd/DataFiles/Target/" + f, "old");
    for (const char *f : {"Show-3.rec", "Show-3.rec.inf", "Show-3.cut", "Show.rec.inf"})
      Put(std::string("/mnt/hd/DataFiles/") + f);
    EXPECT_EQ(HDD_Move("Show-3.rec", "/mnt/hd/DataFiles", "/mnt/hd/DataFiles/Target"), 1);
    const std::string t = std::string("/mnt/hd/DataFiles/Target/") + c.newBase;
    EXPECT_EQ(Get(t + ".rec"), "/mnt/hd/DataFiles/Show-3.rec");
    EXPECT_EQ(Get(t + ".rec.inf"), "/mnt/hd/DataFiles/Show-3.rec.inf");
    EXPECT_EQ(Get(t + ".cut"), "/mnt/hd/DataFiles/Show-3.cut");
    for (const std::string &f : c.targetBefore) EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/" + f), "old");
    EXPECT_EQ(List("/mnt/hd/DataFiles"), (Names{"Show.rec.inf", "Target"}));
  }
}

TEST_F(HddTest, MoveFailuresLeaveEverythingInPlace) {
  Put("/mnt/hd/DataFiles/Film.rec");
  Put("/mnt/hd/DataFiles/Film.rec.inf");
  EXPECT_EQ(HDD_Move("Missing.rec", "/mnt/hd/DataFiles", "/mnt/hd/DataFiles/Target"), 0);
  EXPECT_EQ(HDD_Move("", "/mnt/hd/DataFiles", "/mnt/hd/DataFiles/Target"), 0);
  EXPECT_EQ(HDD_Move(nullptr, "/mnt/hd/DataFiles", "/mnt/hd/DataFiles/Target"), 0);
  EXPECT_EQ(HDD_Move("Film.rec", nullptr, "/mnt/hd/DataFiles/Target"), 0);
  EXPECT_EQ(HDD_Move("Film.rec", "/mnt/hd/DataFiles", nullptr), 0);
  // A missing target folder given with its '/': the rename fails.
  EXPECT_EQ(HDD_Move("Film.rec", "/mnt/hd/DataFiles", "/mnt/hd/DataFiles/Nowhere/"), 0);
  EXPECT_EQ(List("/mnt/hd/DataFiles"), (Names{"Film.rec", "Film.rec.inf", "Target"}));
  EXPECT_TRUE(List("/mnt/hd/DataFiles/Target").empty());
}

TEST_F(HddTest, MoveIntoAMissingFolderWithoutSlashLandsInItsParent) {
  MkDir("/mnt/hd/DataFiles/Sub");
  Put("/mnt/hd/DataFiles/Sub/Film.rec");
  Put("/mnt/hd/DataFiles/Sub/Film.rec.inf");
  EXPECT_EQ(HDD_Move("Film.rec", "/mnt/hd/DataFiles/Sub", "/mnt/hd/DataFiles/New"), 1);
  EXPECT_TRUE(Exists("/mnt/hd/DataFiles/Film.rec"));
  EXPECT_TRUE(Exists("/mnt/hd/DataFiles/Film.rec.inf"));
  EXPECT_FALSE(Exists("/mnt/hd/DataFiles/New"));
}

// Names that would change a shell command if one were built from them.
static const char *const kHostileNames[] = {
    "It's $(touch PWNED).rec",
    "Back`touch PWNED`tick.rec",
    "semi; touch PWNED; .rec",
    "quote\" && touch PWNED \".rec",
};

TEST_F(HddTest, MoveAndRenameTakeHostileNamesLiterally) {
  for (const char *n : kHostileNames) {
    SCOPED_TRACE(n);
    std::string base(n, strlen(n) - 4);
    Put(std::string("/mnt/hd/DataFiles/") + n, "rec");
    Put(std::string("/mnt/hd/DataFiles/") + n + ".inf", "inf");
    Put("/mnt/hd/DataFiles/" + base + ".cut", "cut");
    EXPECT_EQ(HDD_Move(n, "/mnt/hd/DataFiles", "/mnt/hd/DataFiles/Target"), 1);
    EXPECT_EQ(Get(std::string("/mnt/hd/DataFiles/Target/") + n), "rec");
    EXPECT_EQ(Get(std::string("/mnt/hd/DataFiles/Target/") + n + ".inf"), "inf");
    EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/" + base + ".cut"), "cut");

    std::string from = std::string("/mnt/hd/DataFiles/Target/") + n;
    std::string to = "/mnt/hd/DataFiles/Target/" + base + " (2).rec";
    EXPECT_EQ(HDD_Rename(from.c_str(), to.c_str()), 1);
    EXPECT_EQ(Get(to + ".inf"), "inf");
    EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/" + base + " (2).cut"), "cut");
  }
  EXPECT_FALSE(Exists("/mnt/hd/DataFiles/PWNED"));
  EXPECT_FALSE(Exists("/mnt/hd/DataFiles/Target/PWNED"));
  EXPECT_NE(access("PWNED", F_OK), 0);
}

// ---------------------------------------------------------------- HDD_Rename

TEST_F(HddTest, RenameMovesTheSetToTheNewName) {
  Put("/mnt/hd/DataFiles/Film.rec");
  for (const char *s : kSidecarsOfFilm) Put(std::string("/mnt/hd/DataFiles/") + s);
  Put("/mnt/hd/DataFiles/Movie.rec", "taken");

  // Any path kind; a taken name gets a number, for the sidecars too.
  EXPECT_EQ(HDD_Rename("/DataFiles/Film.rec", "/mnt/hd/DataFiles/Movie.rec"), 1);
  EXPECT_EQ(List("/mnt/hd/DataFiles"),
            (Names{"Movie-2.cut", "Movie-2.cut.bak", "Movie-2.rec", "Movie-2.rec.inf",
                   "Movie-2.rec.nav", "Movie-2.srt", "Movie.rec", "Target"}));
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Movie.rec"), "taken");
}

TEST_F(HddTest, RenameFindsTheSidecarsOfANameLongerThanTheNameBuffer) {
  const std::string longBase = "/mnt/hd/DataFiles/" + std::string(140, 'L');
  Put(longBase + ".rec", "rec");
  Put(longBase + ".rec.inf", "inf");
  Put(longBase + ".cut", "cut");
  EXPECT_EQ(HDD_Rename((longBase + ".rec").c_str(), "/mnt/hd/DataFiles/Short.rec"), 1);
  EXPECT_EQ(List("/mnt/hd/DataFiles"), (Names{"Short.cut", "Short.rec", "Short.rec.inf", "Target"}));
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Short.rec.inf"), "inf");
}

TEST_F(HddTest, RenameOfAPlainFileAndFailures) {
  Put("/mnt/hd/DataFiles/notes.txt");
  Put("/mnt/hd/DataFiles/notes.cut");
  EXPECT_EQ(HDD_Rename("/mnt/hd/DataFiles/notes.txt", "/mnt/hd/DataFiles/memo.txt"), 1);
  EXPECT_EQ(List("/mnt/hd/DataFiles"), (Names{"Target", "memo.txt", "notes.cut"}));

  EXPECT_EQ(HDD_Rename("/mnt/hd/DataFiles/Missing.rec", "/mnt/hd/DataFiles/X.rec"), 0);
  EXPECT_EQ(HDD_Rename("", "/mnt/hd/DataFiles/X.rec"), 0);
  EXPECT_EQ(HDD_Rename("/mnt/hd/DataFiles/memo.txt", ""), 0);
  EXPECT_EQ(HDD_Rename(nullptr, nullptr), 0);

  // Into a folder that does not exist: the rename fails and sidecars stay.
  Put("/mnt/hd/DataFiles/Film.rec");
  Put("/mnt/hd/DataFiles/Film.rec.inf");
  EXPECT_EQ(HDD_Rename("/mnt/hd/DataFiles/Film.rec", "/mnt/hd/DataFiles/No/Such/Film.rec"), 0);
  EXPECT_TRUE(Exists("/mnt/hd/DataFiles/Film.rec"));
  EXPECT_TRUE(Exists("/mnt/hd/DataFiles/Film.rec.inf"));
}

// ---------------------------------------------------------------- HDD_RenameNoReplace

TEST_F(HddTest, RenameNoReplaceNeverReplacesAnything) {
  const std::string d = "/mnt/hd/DataFiles/";
  struct Case {
    const char *name;
    const char *taken;  // what lies at the new name: "file", "folder", "empty folder", "dangling link", ""
    bool sourceIsFolder;
    int result;
  };
  const Case kCases[] = {
      {"free name", "", false, 1},
      {"a file there", "file", false, 0},
      {"a folder there", "folder", false, 0},
      {"a dangling link there", "dangling link", false, 0},
      {"folder to a free name", "", true, 1},
      {"folder onto an empty folder", "empty folder", true, 0},
      {"folder onto a file", "file", true, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Reset("/mnt/hd/DataFiles");
    const std::string from = d + "Old", to = d + "New";
    if (c.sourceIsFolder) {
      Put(from + "/inside.rec", "inside");
    } else {
      Put(from, "old");
    }
    std::string taken = c.taken;
    if (taken == "file") {
      Put(to, "taken");
    } else if (taken == "folder") {
      Put(to + "/kept", "kept");
    } else if (taken == "empty folder") {
      MkDir(to);
    } else if (taken == "dangling link") {
      ASSERT_EQ(symlink("Nowhere", Host(to).c_str()), 0);
    }

    EXPECT_EQ(HDD_RenameNoReplace(from.c_str(), to.c_str()), c.result);
    const std::string moved = c.sourceIsFolder ? "/inside.rec" : "";
    const std::string content = c.sourceIsFolder ? "inside" : "old";
    if (c.result) {
      EXPECT_EQ(Get(to + moved), content);
      EXPECT_FALSE(Exists(from));
    } else {
      EXPECT_EQ(Get(from + moved), content) << "the source keeps its name";
    }
    if (taken == "file") {
      EXPECT_EQ(Get(to), "taken");
    } else if (taken == "folder") {
      EXPECT_EQ(Get(to + "/kept"), "kept");
    } else if (taken == "empty folder") {
      EXPECT_EQ(List(to), Names{});
    }
    if (taken == "dangling link") {
      char target[64] = "";
      EXPECT_EQ(readlink(Host(to).c_str(), target, sizeof target - 1), 7);
      EXPECT_STREQ(target, "Nowhere");
    }
    Names left = List("/mnt/hd/DataFiles");
    EXPECT_EQ(left.size(), taken.empty() ? 1u : 2u) << "no stray reservation left behind";
  }
  Put(d + "Same.rec", "same");
  EXPECT_EQ(HDD_RenameNoReplace((d + "Same.rec").c_str(), (d + "Same.rec").c_str()), 0);
  EXPECT_EQ(Get(d + "Same.rec"), "same");
  EXPECT_EQ(HDD_RenameNoReplace((d + "Missing").c_str(), (d + "Other").c_str()), 0);
  EXPECT_FALSE(Exists(d + "Other"));
  EXPECT_EQ(HDD_RenameNoReplace("", (d + "Other").c_str()), 0);
  EXPECT_EQ(HDD_RenameNoReplace(nullptr, nullptr), 0);
}

// A link is renamed as a link: its target is neither moved nor touched.
TEST_F(HddTest, RenameNoReplaceRenamesALinkItself) {
  Put("/mnt/hd/DataFiles/Target/Real.rec", "real");
  ASSERT_EQ(symlink("Target/Real.rec", Host("/mnt/hd/DataFiles/Link.rec").c_str()), 0);
  EXPECT_EQ(HDD_RenameNoReplace("/mnt/hd/DataFiles/Link.rec", "/mnt/hd/DataFiles/Moved.rec"), 1);
  struct stat st;
  ASSERT_EQ(lstat(Host("/mnt/hd/DataFiles/Moved.rec").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Get("/mnt/hd/DataFiles/Target/Real.rec"), "real");
}

// Several renames to one free name at the same moment: one wins, every other
// file keeps its own name. A check followed by a rename would let the later
// renames replace the earlier ones.
TEST_F(HddTest, RenamesRacingForOneNameLoseNothing) {
  constexpr int kThreads = 4, kRounds = 100;
  const std::string d = "/mnt/hd/DataFiles/";
  for (int round = 0; round < kRounds; round++) {
    SCOPED_TRACE(round);
    Reset("/mnt/hd/DataFiles");
    for (int i = 0; i < kThreads; i++) Put(d + "Src" + std::to_string(i) + ".rec", std::to_string(i));
    std::atomic<int> ready{0}, wins{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
      threads.emplace_back([&, i] {
        std::string from = d + "Src" + std::to_string(i) + ".rec", to = d + "Film.rec";
        ready++;
        while (ready.load() < kThreads) {
        }
        if (HDD_RenameNoReplace(from.c_str(), to.c_str())) wins++;
      });
    }
    for (std::thread &t : threads) t.join();
    ASSERT_EQ(wins.load(), 1);
    std::string winner = Get(d + "Film.rec");
    ASSERT_EQ(List("/mnt/hd/DataFiles").size(), (size_t)kThreads) << "a file was replaced";
    for (int i = 0; i < kThreads; i++) {
      if (std::to_string(i) != winner) {
        ASSERT_EQ(Get(d + "Src" + std::to_string(i) + ".rec"), std::to_string(i));
      }
    }
  }
}

// Moves of recordings with the same name into one folder at the same moment:
// each recording and sidecar ends up somewhere, none over another.
TEST_F(HddTest, MovesRacingIntoOneFolderLoseNothing) {
  constexpr int kThreads = 4, kRounds = 40;
  for (int round = 0; round < kRounds; round++) {
    SCOPED_TRACE(round);
    Reset("/mnt/hd/DataFiles");
    MkDir("/mnt/hd/DataFiles/Target");
    for (int i = 0; i < kThreads; i++) {
      std::string from = "/mnt/hd/DataFiles/From" + std::to_string(i) + "/";
      Put(from + "Film.rec", "rec" + std::to_string(i));
      Put(from + "Film.rec.inf", "inf" + std::to_string(i));
    }
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
      threads.emplace_back([&, i] {
        std::string from = "/mnt/hd/DataFiles/From" + std::to_string(i);
        ready++;
        while (ready.load() < kThreads) {
        }
        HDD_Move("Film.rec", from.c_str(), "/mnt/hd/DataFiles/Target");
      });
    }
    for (std::thread &t : threads) t.join();
    // Every content exactly once, in its source folder or in the target.
    std::vector<std::string> seen;
    for (const std::string &f : List("/mnt/hd/DataFiles/Target")) seen.push_back(Get("/mnt/hd/DataFiles/Target/" + f));
    for (int i = 0; i < kThreads; i++) {
      std::string from = "/mnt/hd/DataFiles/From" + std::to_string(i) + "/";
      for (const std::string &f : List(from)) seen.push_back(Get(from + f));
    }
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> want;
    for (int i = 0; i < kThreads; i++) {
      want.push_back("inf" + std::to_string(i));
      want.push_back("rec" + std::to_string(i));
    }
    std::sort(want.begin(), want.end());
    ASSERT_EQ(seen, want);
  }
}

// ---------------------------------------------------------------- HDD_isFileInUse

TEST_F(HddTest, InUseByPlaybackAndRecordingSlots) {
  Put("/mnt/hd/DataFiles/Film.rec");
  Put("/mnt/hd/DataFiles/Film.rec.inf");
  Put("/mnt/hd/DataFiles/Live.rec");
  Put("/mnt/hd/DataFiles/Other.rec");

  EXPECT_EQ(HDD_isFileInUse("/mnt/hd/DataFiles/Film.rec"), 0);

  SimSetPlaying("/mnt/hd/DataFiles/Film.rec.inf", 2);
  EXPECT_EQ(HDD_isFileInUse("/mnt/hd/DataFiles/Film.rec"), 1);
  EXPECT_EQ(HDD_isFileInUse("/mnt/hd/DataFiles/Film.rec.inf"), 1);
  EXPECT_EQ(HDD_isFileInUse("/DataFiles/Film.rec"), 1);
  EXPECT_EQ(HDD_isFileInUse("/mnt/hd/DataFiles/Other.rec"), 0);
  SimSetPlaying("/mnt/hd/DataFiles/Film.rec.inf", 5);
  EXPECT_EQ(HDD_isFileInUse("/mnt/hd/DataFiles/Film.rec"), 2);
  SimSetPlaying(nullptr, 0);
  EXPECT_EQ(HDD_isFileInUse("/mnt/hd/DataFiles/Film.rec"), 0);

  SimSetRecording(1, "/mnt/hd/DataFiles/Live.rec", 0, 0);
  EXPECT_EQ(HDD_isFileInUse("/mnt/hd/DataFiles/Live.rec"), 4);
  EXPECT_EQ(HDD_isFileInUse("/mnt/hd/DataFiles/Other.rec"), 0);
  SimSetRecording(0, "/mnt/hd/DataFiles/Other.rec", 0, 0);
  EXPECT_EQ(HDD_isFileInUse("/mnt/hd/DataFiles/Other.rec"), 3);

  EXPECT_EQ(HDD_isFileInUse(""), 0);
  EXPECT_EQ(HDD_isFileInUse(nullptr), 0);
}

// ---------------------------------------------------------------- FixInvalidFileName

TEST_F(HddTest, FixInvalidFileNameRenamesTheSetUnlessInUse) {
  // The simulated firmware keeps names in UTF-8: a name in an 8-bit table
  // (0xE9, e acute in ISO 8859-9) is rewritten as UTF-8, sidecars alike.
  const std::string dir = "/mnt/hd/DataFiles/";
  const std::string bad = dir + "Caf\xE9 Noir.rec";
  const std::string good = dir + "Caf\xC3\xA9 Noir.rec";
  struct Case {
    const char *name;
    int played;           // 1: the recording is being played
    int slot;             // recording slot writing it, or -1
    Names takenBefore;    // files already under the repaired name
    int result;
    std::string after;    // path in the buffer afterwards
  };
  const Case kCases[] = {
      {"played: left alone", 1, -1, {}, 0, bad},
      {"recorded: left alone", 0, 0, {}, 0, bad},
      {"repaired with its sidecars", 0, -1, {}, 1, good},
      {"repaired name taken: numbered", 0, -1, {"Caf\xC3\xA9 Noir.rec"}, 1,
       dir + "Caf\xC3\xA9 Noir-2.rec"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Reset("/mnt/hd/DataFiles");
    Put(bad, "rec");
    Put(bad + ".inf", "inf");
    Put(dir + "Caf\xE9 Noir.cut", "cut");
    for (const std::string &t : c.takenBefore) Put(dir + t, "taken");
    if (c.played) SimSetPlaying((bad + ".inf").c_str(), 2);
    if (c.slot >= 0) SimSetRecording(c.slot, bad.c_str(), 0, 0);

    char path[512];
    snprintf(path, sizeof path, "%s", bad.c_str());
    EXPECT_EQ(FixInvalidFileName(path), c.result);
    EXPECT_EQ(std::string(path), c.after);
    if (c.result) {
      std::string base = c.after.substr(0, c.after.size() - 4);
      EXPECT_EQ(Get(c.after), "rec");
      EXPECT_EQ(Get(c.after + ".inf"), "inf");
      EXPECT_EQ(Get(base + ".cut"), "cut");
      EXPECT_FALSE(Exists(bad));
      EXPECT_FALSE(Exists(bad + ".inf"));
      EXPECT_FALSE(Exists(dir + "Caf\xE9 Noir.cut"));
    } else {
      EXPECT_EQ(Get(bad), "rec");
      EXPECT_EQ(Get(bad + ".inf"), "inf");
    }
    for (const std::string &t : c.takenBefore) EXPECT_EQ(Get(dir + t), "taken");
    SimSetPlaying(nullptr, 0);
    SimSetRecording(0, nullptr, 0, 0);
  }
}

// A file name is no broadcast text: leading bytes 0x01-0x1F are control bytes
// to drop, never character-table selectors that would turn the name into
// UCS-2, eat its first letter or cut it at a byte missing from a table. The
// recording keeps its extension and its sidecars; a repair that would leave
// an empty, dot or hidden name is not made. A second pass finds nothing to do.
TEST_F(HddTest, FixInvalidFileNameReadsNoSelectorInANameAndKeepsTheRecording) {
  const std::string dir = "/mnt/hd/DataFiles/";
  struct Case {
    const char *name;
    std::string file;      // recording name before
    std::string repaired;  // name afterwards ("" when it stays as it is)
    int result;
  };
  const Case kCases[] = {
      {"0x14 would make a UCS-2 name", "\x14" "AB.rec", "AB.rec", 1},
      {"0x1F would eat the first letter", "\x1F" "Z.rec", "Z.rec", 1},
      {"0x03 would cut at 0xA4", "\x03\xA4" "x.rec", "\xC2\xA4" "x.rec", 1},
      {"0x10 would take a table number", "\x10\x02\xE9t\xE9.mpg", "\xC3\xA9t\xC3\xA9.mpg", 1},
      {"0x15 would keep the 8-bit letter", "\x15\xE9.rec", "\xC3\xA9.rec", 1},
      {"control bytes inside", "Bad\x01Name.rec", "BadName.rec", 1},
      {"nothing but the extension would be left", "\x01.rec", "", 0},
      {"a hidden name would be made", "\x02\x03.Film.rec", "", 0},
      {"the firmware's temporary recording would be named", "\x01__temprec__.rec", "", 0},
      // 8-bit letters take two bytes in UTF-8: the sidecars' names would not fit
      {"too long for the sidecars' names", std::string(124, '\xE9') + ".rec", "", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Reset("/mnt/hd/DataFiles");
    const std::string rec = dir + c.file;
    const std::string stem = c.file.substr(0, c.file.size() - 4);
    Put(rec, "rec");
    Put(rec + ".inf", "inf");
    Put(rec + ".nav", "nav");
    Put(dir + stem + ".cut", "cut");

    char path[512];
    snprintf(path, sizeof path, "%s", rec.c_str());
    EXPECT_EQ(FixInvalidFileName(path), c.result);
    const std::string now = c.repaired.empty() ? c.file : c.repaired;
    const std::string nowStem = now.substr(0, now.size() - 4);
    EXPECT_EQ(std::string(path), dir + now);
    Names want = {now, now + ".inf", now + ".nav", nowStem + ".cut"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(List("/mnt/hd/DataFiles"), want);
    EXPECT_EQ(Get(dir + now), "rec");
    EXPECT_EQ(Get(dir + now + ".inf"), "inf");
    EXPECT_EQ(Get(dir + now + ".nav"), "nav");
    EXPECT_EQ(Get(dir + nowStem + ".cut"), "cut");

    // The repaired name is valid: the next run leaves it.
    if (c.result) {
      EXPECT_EQ(FixInvalidFileName(path), 1);
      EXPECT_EQ(std::string(path), dir + now);
      EXPECT_EQ(List("/mnt/hd/DataFiles"), want);
    }
  }
  // A free name for a name ending like a header would be its recording's
  // name: a header is never renamed into a recording.
  Reset("/mnt/hd/DataFiles");
  Put(dir + "Film.rec.inf\x01", "header");
  char path[512];
  snprintf(path, sizeof path, "%sFilm.rec.inf\x01", dir.c_str());
  EXPECT_EQ(FixInvalidFileName(path), 0);
  EXPECT_EQ(List("/mnt/hd/DataFiles"), Names{"Film.rec.inf\x01"});
}

TEST_F(HddTest, FixInvalidFileNameLeavesValidAndMissingNames) {
  Put("/mnt/hd/DataFiles/Good.rec");
  Put("/mnt/hd/DataFiles/Caf\xC3\xA9.rec");
  Put("/mnt/hd/DataFiles/__temprec__\xE9.rec");
  struct Case {
    const char *path;
    int result;
  };
  static const Case kCases[] = {
      {"/mnt/hd/DataFiles/Good.rec", 1},
      {"/mnt/hd/DataFiles/Caf\xC3\xA9.rec", 1},  // already UTF-8
      {"/mnt/hd/DataFiles/Missing.rec", 0},
      {"", 0},
      // the firmware's own temporary recording is never renamed
      {"/mnt/hd/DataFiles/__temprec__\xE9.rec", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.path);
    char path[512];
    snprintf(path, sizeof path, "%s", c.path);
    EXPECT_EQ(FixInvalidFileName(path), c.result);
    EXPECT_STREQ(path, c.path);
  }
  EXPECT_EQ(List("/mnt/hd/DataFiles"),
            (Names{"Caf\xC3\xA9.rec", "Good.rec", "Target", "__temprec__\xE9.rec"}));
  EXPECT_EQ(FixInvalidFileName(nullptr), 0);
}

// ---------------------------------------------------------------- file queries

TEST_F(HddTest, ExistTimeAndInodeQueries) {
  Put("/mnt/hd/DataFiles/Film.rec");
  std::string host = Host("/mnt/hd/DataFiles/Film.rec");
  struct stat st;
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  ASSERT_EQ(symlink("Nowhere.rec", Host("/mnt/hd/DataFiles/Dangling.rec").c_str()), 0);

  EXPECT_EQ(HDD_Exist("/mnt/hd/DataFiles/Film.rec"), 1);
  EXPECT_EQ(HDD_Exist("/DataFiles/Film.rec"), 1);
  EXPECT_EQ(HDD_Exist("/mnt/hd/DataFiles/Target"), 1);
  EXPECT_EQ(HDD_Exist("/mnt/hd/DataFiles/Target/"), 1);
  EXPECT_EQ(HDD_Exist("/mnt/hd/DataFiles/Missing.rec"), 0);
  EXPECT_EQ(HDD_Exist("/mnt/hd/DataFiles/Dangling.rec"), 0);  // links are followed
  EXPECT_EQ(HDD_Exist(""), 0);

  struct timespec times[2] = {{0, 0}, {1234567890, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
  EXPECT_EQ(HDD_GetFileTimeByFileName("/mnt/hd/DataFiles/Film.rec"), 1234567890u);
  EXPECT_NE(HDD_GetFileTimeByFileName("/mnt/hd/DataFiles/Dangling.rec"), 0u);
  EXPECT_EQ(HDD_GetFileTimeByFileName("/mnt/hd/DataFiles/Missing.rec"), 0u);
  EXPECT_EQ(HDD_GetFileTimeByFileName(""), 0u);

  EXPECT_EQ(HDD_GetInodeByFileName("/mnt/hd/DataFiles/Film.rec"), (uint64_t)st.st_ino);
  EXPECT_EQ(HDD_GetInodeByFileName("/mnt/hd/DataFiles/Missing.rec"), 0u);
  EXPECT_EQ(HDD_GetInodeByTypeFile(nullptr), 0u);

  // The handle of a played recording leads to the inode of the played file.
  Put("/mnt/hd/DataFiles/Film.rec.inf");
  ASSERT_EQ(stat(Host("/mnt/hd/DataFiles/Film.rec.inf").c_str(), &st), 0);
  SimSetPlaying("/mnt/hd/DataFiles/Film.rec.inf", 2);
  TYPE_PlayInfo play;
  ASSERT_EQ(TAP_Hdd_GetPlayInfo(&play), 1);
  TYPE_File *file = (TYPE_File *)PtrFromWord(GetWordAt(play.bytes, PLAYINFO_FILE));
  EXPECT_EQ(HDD_GetInodeByTypeFile(file), (uint64_t)st.st_ino);
}

}  // namespace
