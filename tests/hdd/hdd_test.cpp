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
#include <string>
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
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Reset("/mnt/hd/DataFiles/u");
    for (const std::string &e : c.existing) Put("/mnt/hd/DataFiles/u/" + e);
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
