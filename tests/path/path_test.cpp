// Paths and the TAP directory stack on the simulated receiver: kinds and
// conversions against a real box root, the directory stack through the
// firmware's TAP table, file handles, inode and size, and the start-up check.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "lib/path/path.h"
#include "lib/path/path_impl.h"
#include "tests/support/boxhost.h"

namespace {

// Each test starts in /DataFiles with an empty directory stack and with the success value of a
// directory change not yet learned. The tests depend on the tree built here: Film.rec holds ten
// bytes, Series lies only below /DataFiles and Settings only below /ProgramFiles.
class PathTest : public BoxHostTest {
 protected:
  void SetUp() override {
    // The depth is the index of the top entry, not a count: -1 means empty, and four pushes give
    // 3.
    TAPDirStackDepth = -1;
    // These two globals outlive a test. Without the reset, a test that ran after any HDD_ChangeDir
    // in the same process would find the success value already learned.
    ReturnTypeToBeChecked = 1;
    ChDirSuccessful = 0;
    ASSERT_TRUE(box.WriteFile("/mnt/hd/DataFiles/Film.rec", "0123456789"));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/Series"));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings"));
    // An existing file outside /mnt/hd: its text has the form of a TAP path, so only its presence
    // can make it a Linux file.
    ASSERT_TRUE(box.WriteFile("/bin/find", "#!/bin/sh\n"));
    // The firmware call is used directly, because HDD_ChangeDir would already learn the success
    // value that one test expects to be unset.
    ASSERT_EQ(TAP_Hdd_ChangeDir("/DataFiles"), 1u);
  }
  // Some tests leave entries behind; the one that fills the stack pops a single entry and ends
  // with fifteen.
  void TearDown() override { TAPDirStackDepth = -1; }
  // Reads the directory through the library, whereas SimCurrentDir asks the simulator. The return
  // value is 0 for a null buffer as well, so the text is what a test has to compare.
  std::string Current() {
    char d[PATH_MAX_BOX];
    EXPECT_EQ(HDD_TAP_GetCurrentDir(d), 0);
    return d;
  }
};

// ---- kinds

TEST_F(PathTest, KindOfEachPath) {
  struct Case {
    const char *path;
    int kind;
  };
  // A trailing slash or a leading dot makes a folder even when nothing exists, so "./x.rec" counts
  // as a folder. Otherwise the disk decides: "/DataFiles/Series" exists as a folder and is one,
  // while "/DataFiles/New" has the same form, is missing and counts as a file.
  static const Case kCases[] = {
      // by the text alone
      {"", PATH_KIND_NAME},
      {"Film.rec", PATH_KIND_NAME},
      {"Missing.rec", PATH_KIND_NAME},
      {".", PATH_KIND_TAP_FOLDER},
      {"..", PATH_KIND_TAP_FOLDER},
      {"./x.rec", PATH_KIND_TAP_FOLDER},
      {"/", PATH_KIND_TAP_FOLDER},
      {"/DataFiles/", PATH_KIND_TAP_FOLDER},
      {"/DataFiles/Film.rec", PATH_KIND_TAP_FILE},
      {"/DataFiles/New", PATH_KIND_TAP_FILE},  // no such folder: a file name
      {"Sub/x.rec", PATH_KIND_TAP_FILE},
      {"/mnt/hd/DataFiles/Gone.rec", PATH_KIND_LINUX_FILE},
      {"/mnt/hd/New/", PATH_KIND_LINUX_FOLDER},
      {"/mnt/usb/x.rec", PATH_KIND_LINUX_FILE},
      // by what exists
      {"/mnt/hd/DataFiles/Film.rec", PATH_KIND_LINUX_FILE},
      {"/mnt/hd/DataFiles", PATH_KIND_LINUX_FOLDER},
      {"/mnt/hd/DataFiles/", PATH_KIND_LINUX_FOLDER},
      {"/bin/find", PATH_KIND_LINUX_FILE},
      {"/DataFiles", PATH_KIND_TAP_FOLDER},
      {"/DataFiles/Series", PATH_KIND_TAP_FOLDER},
      {"Series", PATH_KIND_TAP_FOLDER},  // below the current folder
      {"Series/", PATH_KIND_TAP_FOLDER},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetPathType(c.path), c.kind);
  }
  // A null path gets the same kind as an empty text.
  EXPECT_EQ(GetPathType(nullptr), PATH_KIND_NAME);
}

// The answer for a bare name depends on the current directory, which is global state. Moving from
// /DataFiles to /ProgramFiles swaps the results for "Settings" and "Series" although the disk
// stays the same.
TEST_F(PathTest, RelativeFolderCountsBelowTheCurrentFolderOnly) {
  EXPECT_EQ(GetPathType("Settings"), PATH_KIND_NAME);
  ASSERT_EQ(TAP_Hdd_ChangeDir("/ProgramFiles"), 1u);
  EXPECT_EQ(GetPathType("Settings"), PATH_KIND_TAP_FOLDER);
  EXPECT_EQ(GetPathType("Series"), PATH_KIND_NAME);
}

// ---- conversions

struct ConvertCase {
  const char *source;
  // A plain int, so that the tables can also ask for values that are no kind, such as 5 and -1.
  int kind;
  const char *expected;
};

// Relative sources are resolved against the current directory, so the caller must set it before
// the call.
void ExpectConversions(const ConvertCase *cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const ConvertCase &c = cases[i];
    SCOPED_TRACE(testing::Message() << c.source << " to kind " << c.kind);
    char out[PATH_MAX_BOX];
    // The filler makes an expected empty result meaningful: it passes only if the conversion
    // itself wrote the terminator.
    memset(out, 'X', sizeof out);
    ConvertPathType(c.source, out, c.kind);
    EXPECT_STREQ(out, c.expected);
  }
}

// Folder results end in a slash even if the source has none. Asking a folder for a file gives an
// empty text, except that a Linux folder asked for a Linux file comes back as it is. "Sub/x.rec"
// as a Linux file takes the current folder first, /DataFiles/Sub/x.rec, and then /mnt/hd in front.
// The /mnt/hdx row requires the disk prefix to end at a path separator; a bare prefix comparison
// would accept it.
TEST_F(PathTest, ConvertEveryKindToEveryKind) {
  static const ConvertCase kCases[] = {
      // file name (current folder /DataFiles)
      {"Film.rec", PATH_KIND_NAME, "Film.rec"},
      {"Film.rec", PATH_KIND_TAP_FOLDER, "/DataFiles/"},
      {"Film.rec", PATH_KIND_LINUX_FOLDER, "/mnt/hd/DataFiles/"},
      {"Film.rec", PATH_KIND_TAP_FILE, "/DataFiles/Film.rec"},
      {"Film.rec", PATH_KIND_LINUX_FILE, "/mnt/hd/DataFiles/Film.rec"},
      // TAP folder
      {"/DataFiles/", PATH_KIND_NAME, ""},
      {"/DataFiles", PATH_KIND_TAP_FOLDER, "/DataFiles/"},
      {"/DataFiles/", PATH_KIND_LINUX_FOLDER, "/mnt/hd/DataFiles/"},
      {"Series", PATH_KIND_LINUX_FOLDER, "/mnt/hd/DataFiles/Series/"},
      {"/DataFiles/", PATH_KIND_TAP_FILE, ""},
      {"/DataFiles/", PATH_KIND_LINUX_FILE, ""},
      {"/", PATH_KIND_LINUX_FOLDER, "/mnt/hd/"},
      // Linux folder
      {"/mnt/hd/DataFiles/", PATH_KIND_NAME, ""},
      {"/mnt/hd/DataFiles", PATH_KIND_TAP_FOLDER, "/DataFiles/"},
      {"/mnt/hd/DataFiles", PATH_KIND_LINUX_FOLDER, "/mnt/hd/DataFiles/"},
      {"/mnt/hd/DataFiles/", PATH_KIND_TAP_FILE, ""},
      {"/mnt/hd/DataFiles/", PATH_KIND_LINUX_FILE, "/mnt/hd/DataFiles/"},
      {"/mnt/hd/", PATH_KIND_TAP_FOLDER, "/"},
      {"/mnt/other/", PATH_KIND_TAP_FOLDER, ""},
      // TAP path with file name
      {"/DataFiles/Film.rec", PATH_KIND_NAME, "Film.rec"},
      {"/DataFiles/Film.rec", PATH_KIND_TAP_FOLDER, "/DataFiles/"},
      {"/DataFiles/Film.rec", PATH_KIND_LINUX_FOLDER, "/mnt/hd/DataFiles/"},
      {"/DataFiles/Film.rec", PATH_KIND_TAP_FILE, "/DataFiles/Film.rec"},
      {"/DataFiles/Film.rec", PATH_KIND_LINUX_FILE, "/mnt/hd/DataFiles/Film.rec"},
      {"/DataFiles/New", PATH_KIND_TAP_FOLDER, "/DataFiles/"},  // its parent
      {"/DataFiles/New", PATH_KIND_LINUX_FOLDER, "/mnt/hd/DataFiles/"},
      {"/Top.rec", PATH_KIND_TAP_FOLDER, "/"},
      {"Sub/x.rec", PATH_KIND_LINUX_FILE, "/mnt/hd/DataFiles/Sub/x.rec"},
      {"Sub/x.rec", PATH_KIND_LINUX_FOLDER, "/mnt/hd/DataFiles/Sub/"},
      // Linux path with file name
      {"/mnt/hd/DataFiles/Film.rec", PATH_KIND_NAME, "Film.rec"},
      {"/mnt/hd/DataFiles/Film.rec", PATH_KIND_TAP_FOLDER, "/DataFiles/"},
      {"/mnt/hd/DataFiles/Film.rec", PATH_KIND_LINUX_FOLDER, "/mnt/hd/DataFiles/"},
      {"/mnt/hd/DataFiles/Film.rec", PATH_KIND_TAP_FILE, "/DataFiles/Film.rec"},
      {"/mnt/hd/DataFiles/Film.rec", PATH_KIND_LINUX_FILE, "/mnt/hd/DataFiles/Film.rec"},
      {"/mnt/hd/Top.rec", PATH_KIND_TAP_FOLDER, "/"},
      // outside the disk: no TAP form
      {"/mnt/usb/x.rec", PATH_KIND_TAP_FILE, ""},
      {"/mnt/usb/x.rec", PATH_KIND_TAP_FOLDER, ""},
      {"/mnt/usb/x.rec", PATH_KIND_LINUX_FOLDER, "/mnt/usb/"},
      {"/mnt/hdx/x.rec", PATH_KIND_TAP_FILE, ""},  // another mount point, not the disk
      {"/bin/find", PATH_KIND_TAP_FILE, ""},
      // unknown kinds
      {"/DataFiles/Film.rec", 5, ""},
      {"/DataFiles/Film.rec", -1, ""},
  };
  ExpectConversions(kCases, sizeof kCases / sizeof kCases[0]);
}

TEST_F(PathTest, ConvertAtTheDiskRoot) {
  // At the root the current directory already ends in a slash, so joining it to a name with
  // another one would give "//Film.rec".
  ASSERT_EQ(TAP_Hdd_ChangeDir("/"), 1u);
  static const ConvertCase kCases[] = {
      {"Film.rec", PATH_KIND_TAP_FOLDER, "/"},
      {"Film.rec", PATH_KIND_TAP_FILE, "/Film.rec"},
      {"Film.rec", PATH_KIND_LINUX_FILE, "/mnt/hd/Film.rec"},
      {"DataFiles", PATH_KIND_LINUX_FOLDER, "/mnt/hd/DataFiles/"},
  };
  ExpectConversions(kCases, sizeof kCases / sizeof kCases[0]);
}

TEST_F(PathTest, ConvertLeavesBuffersAloneAndNeverOverruns) {
  // The sixteen bytes behind the regular buffer size show whether a conversion writes past its
  // end.
  char out[PATH_MAX_BOX + 16];
  memset(out, 'X', sizeof out);
  ConvertPathType(nullptr, out, PATH_KIND_LINUX_FILE);
  EXPECT_EQ(out[0], 'X') << "nothing written for a null source";
  ConvertPathType("/DataFiles/Film.rec", nullptr, PATH_KIND_LINUX_FILE);  // must not crash

  // A source as long as a whole buffer, and one whose result would not fit.
  std::string huge = "/DataFiles/" + std::string(700, 'a') + ".rec";
  // The 11 is the length of "/DataFiles/" and the 4 that of ".rec", so the whole text has
  // PATH_MAX_BOX - 5 characters. It fits as it stands, but the seven characters of /mnt/hd bring
  // it to PATH_MAX_BOX + 2.
  std::string tight = "/DataFiles/" + std::string(PATH_MAX_BOX - 5 - 11 - 4, 'b') + ".rec";
  ASSERT_EQ(tight.size(), PATH_MAX_BOX - 5);
  static const int kKinds[] = {PATH_KIND_NAME, PATH_KIND_TAP_FOLDER, PATH_KIND_LINUX_FOLDER,
                               PATH_KIND_TAP_FILE, PATH_KIND_LINUX_FILE};
  for (int k : kKinds) {
    SCOPED_TRACE(k);
    memset(out, 'X', sizeof out);
    ConvertPathType(huge.c_str(), out, k);
    // Empty for the folder kinds too, although "/DataFiles/" alone would fit: the length of the
    // source decides, not that of the result.
    EXPECT_STREQ(out, "");
    // The first byte behind a buffer of the regular size must still hold the filler.
    EXPECT_EQ(out[PATH_MAX_BOX], 'X');
    memset(out, 'X', sizeof out);
    ConvertPathType(tight.c_str(), out, k);
    // The result for this source differs from kind to kind, so the loop checks only that it is
    // terminated within the buffer. The exact texts for two kinds follow below.
    EXPECT_LT(strlen(out), PATH_MAX_BOX);
    EXPECT_EQ(out[PATH_MAX_BOX], 'X');
  }
  ConvertPathType(tight.c_str(), out, PATH_KIND_LINUX_FILE);
  EXPECT_STREQ(out, "") << "/mnt/hd in front would overflow the buffer";
  ConvertPathType(tight.c_str(), out, PATH_KIND_TAP_FILE);
  EXPECT_EQ(out, tight);
}

// Source and destination may be the same buffer, so a conversion must be done with the source
// before it writes. Emptying the destination first would destroy the input. The first call
// lengthens the text and the second shortens it.
TEST_F(PathTest, ConvertInPlace) {
  char buf[PATH_MAX_BOX] = "/DataFiles/Film.rec";
  ConvertPathType(buf, buf, PATH_KIND_LINUX_FILE);
  EXPECT_STREQ(buf, "/mnt/hd/DataFiles/Film.rec");
  ConvertPathType(buf, buf, PATH_KIND_NAME);
  EXPECT_STREQ(buf, "Film.rec");
}

// ---- current directory and stack

TEST_F(PathTest, CurrentDirFollowsTheFirmwaresTable) {
  EXPECT_EQ(Current(), "/DataFiles");
  ASSERT_EQ(TAP_Hdd_ChangeDir("Series"), 1u);
  EXPECT_EQ(Current(), "/DataFiles/Series");
  EXPECT_EQ(HDD_TAP_GetCurrentDir(nullptr), 0);
  // Reading the directory must have located an entry in the firmware's table; a negative index
  // would mean none was found.
  EXPECT_GE(TAP_TableIndex, 0);
}

TEST_F(PathTest, PushAndPopRestoreInReverseOrder) {
  static const char *const kDirs[] = {"/DataFiles", "/DataFiles/Series", "/ProgramFiles",
                                      "/ProgramFiles/Settings"};
  for (const char *d : kDirs) {
    ASSERT_EQ(HDD_ChangeDir(d), 1) << d;
    ASSERT_EQ(HDD_TAP_PushDir(), 1);
  }
  EXPECT_EQ(TAPDirStackDepth, 3);
  // Leaves the folder pushed last, so that the first pop has to change the directory to pass.
  ASSERT_EQ(HDD_ChangeDir("/"), 1);
  for (int i = 3; i >= 0; i--) {
    EXPECT_EQ(HDD_TAP_PopDir(), 1);
    EXPECT_EQ(SimCurrentDir(), kDirs[i]);
  }
  EXPECT_EQ(TAPDirStackDepth, -1);
  // Popping an empty stack reports failure.
  EXPECT_EQ(HDD_TAP_PopDir(), 0) << "empty stack";
}

TEST_F(PathTest, DiskRootIsRestoredToo) {
  ASSERT_EQ(HDD_ChangeDir("/"), 1);
  ASSERT_EQ(HDD_TAP_PushDir(), 1);
  // Moves away from the root, so that only the stack entry can bring it back.
  ASSERT_EQ(HDD_ChangeDir("/DataFiles/Series"), 1);
  EXPECT_EQ(HDD_TAP_PopDir(), 1);
  EXPECT_EQ(SimCurrentDir(), "/");
}

// The sixteen entries have the indexes 0 to 15. One more push must fail and leave the depth at 15,
// since counting on would point behind the array.
TEST_F(PathTest, SeventeenthPushFails) {
  for (int i = 0; i < TAPDIRSTACK_ENTRIES; i++) ASSERT_EQ(HDD_TAP_PushDir(), 1) << i;
  EXPECT_EQ(TAPDirStackDepth, 15);
  EXPECT_EQ(HDD_TAP_PushDir(), 0);
  EXPECT_EQ(TAPDirStackDepth, 15);
  // The refused push must not have overwritten the top entry, so the pop still leads to
  // /DataFiles.
  ASSERT_EQ(HDD_ChangeDir("/ProgramFiles"), 1);
  EXPECT_EQ(HDD_TAP_PopDir(), 1) << "the folder pushed before is restored";
  EXPECT_EQ(SimCurrentDir(), "/DataFiles");
}

TEST_F(PathTest, FolderTooLongForAStackEntryIsNotPushed) {
  // The path has 11 + 120 + 1 + 120 = 252 characters. HDD_TAP_GetCurrentDir returns it whole, yet
  // it is too long for a stack entry. The push is refused, because a shortened path would name
  // another folder when popped.
  std::string deep = "/DataFiles/" + std::string(120, 'd') + "/" + std::string(120, 'e');
  ASSERT_TRUE(box.MakeDir("/mnt/hd" + deep));
  ASSERT_EQ(HDD_ChangeDir(deep.c_str()), 1);
  EXPECT_EQ(Current(), deep);
  EXPECT_EQ(HDD_TAP_PushDir(), 0);
  EXPECT_EQ(TAPDirStackDepth, -1);
}

// ---- changing directory

TEST_F(PathTest, ChangeDirLearnsTheSuccessValueFirst) {
  // Learning comes before the check of the argument, so even a null folder triggers it. It clears
  // ReturnTypeToBeChecked and stores the value the firmware returns for a successful change, here
  // 1.
  EXPECT_EQ(HDD_ChangeDir(nullptr), 0);
  EXPECT_EQ(ReturnTypeToBeChecked, 0);
  EXPECT_EQ(ChDirSuccessful, 1u);
  EXPECT_EQ(SimCurrentDir(), "/DataFiles") << "learning leaves the directory as it was";
  EXPECT_EQ(TAPDirStackDepth, -1);
  EXPECT_EQ(HDD_ChangeDir(""), 0);
}

TEST_F(PathTest, ChangeDirAcceptsEveryFolderKind) {
  struct Case {
    const char *folder;
    int ok;
    const char *after;
  };
  // The rows build on each other and can't be reordered. "Settings" is found only because the row
  // before moved to /ProgramFiles, and ".." gives "/" only from /DataFiles. A failing row must
  // leave the directory where the previous row put it.
  static const Case kCases[] = {
      {"/ProgramFiles", 1, "/ProgramFiles"},
      {"Settings", 1, "/ProgramFiles/Settings"},
      {"/mnt/hd/DataFiles/Series", 1, "/DataFiles/Series"},
      {"/mnt/hd/DataFiles/", 1, "/DataFiles"},
      {"/DataFiles/Missing", 0, "/DataFiles"},
      {"/mnt/usb/", 0, "/DataFiles"},
      {"..", 1, "/"},
      {"/DataFiles/Film.rec", 0, "/"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(HDD_ChangeDir(c.folder), c.ok);
    EXPECT_EQ(SimCurrentDir(), c.after);
  }
}

TEST_F(PathTest, ChangeDirRetriesInUTF8) {
  // A hex escape takes in every hex digit that follows. It ends here because "n" is none; a letter
  // from a to f in that place would need the literal split.
  ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/G\xC3\xBCn"));
  // The caller names the folder in ISO 8859-9; the disk keeps it in UTF-8.
  EXPECT_EQ(HDD_ChangeDir("/DataFiles/G\xFCn"), 1);
  // The current directory carries the spelling of the disk, not the bytes the caller passed.
  EXPECT_EQ(SimCurrentDir(), "/DataFiles/G\xC3\xBCn");
}

TEST_F(PathTest, ChangeDirWithOverlongFolder) {
  std::string huge(2000, 'x');
  EXPECT_EQ(HDD_ChangeDir(huge.c_str()), 0);
  EXPECT_EQ(SimCurrentDir(), "/DataFiles");
}

// ---- files

TEST_F(PathTest, AbsolutePathBehindAFileHandle) {
  // Opened by its bare name, so the folder in the result has to come from what the handle leads
  // to.
  TYPE_File *f = TAP_Hdd_Fopen("Film.rec");
  ASSERT_NE(f, nullptr);
  char out[PATH_MAX_BOX];
  memset(out, 'X', sizeof out);
  EXPECT_EQ(HDD_GetAbsolutePathByTypeFile(f, out), 1);
  EXPECT_STREQ(out, "/mnt/hd/DataFiles/Film.rec");
  EXPECT_EQ(HDD_GetAbsolutePathByTypeFile(f, nullptr), 0);
  TAP_Hdd_Fclose(f);

  memset(out, 'X', sizeof out);
  // The output is emptied even when the handle is null, so a caller never reads an old path after
  // a failure.
  EXPECT_EQ(HDD_GetAbsolutePathByTypeFile(nullptr, out), 0);
  EXPECT_STREQ(out, "") << "emptied first";

  // A handle whose records are empty.
  byte *handle = (byte *)SimLowAlloc(TYPEFILE_PATHRECORD_OFFSET + 4);
  // The handle refers to its record by an address stored as a word, so the blocks come from
  // SimLowAlloc and the address goes through WordFromPtr. Each block ends just behind the field
  // that is read from it.
  byte *rec = (byte *)SimLowAlloc(PATHRECORD_PATH_OFFSET + 4);
  ASSERT_TRUE(handle && rec);
  memset(out, 'X', sizeof out);
  // The first of two stages: the handle leads to no record yet. After the next step it leads to a
  // record whose path is empty, and both must fail.
  EXPECT_EQ(HDD_GetAbsolutePathByTypeFile((TYPE_File *)handle, out), 0);
  EXPECT_STREQ(out, "");
  PutWordAt(handle, TYPEFILE_PATHRECORD_OFFSET, WordFromPtr(rec));
  EXPECT_EQ(HDD_GetAbsolutePathByTypeFile((TYPE_File *)handle, out), 0);
  SimLowFree(rec);
  SimLowFree(handle);
}

TEST_F(PathTest, FileSizeAndInodeOfAnyKind) {
  struct stat st;
  // The host's own lstat supplies the inode to compare with, independent of the library.
  ASSERT_EQ(lstat(box.Host("/mnt/hd/DataFiles/Film.rec").c_str(), &st), 0);
  static const char *const kNames[] = {"Film.rec", "/DataFiles/Film.rec",
                                       "/mnt/hd/DataFiles/Film.rec"};
  for (const char *name : kNames) {
    SCOPED_TRACE(name);
    uint64_t inode = 0, size = 0;
    EXPECT_EQ(HDD_GetFileSizeAndInode(name, &inode, &size), 1);
    EXPECT_EQ(inode, (uint64_t)st.st_ino);
    EXPECT_EQ(size, 10u);
    // Both outputs are optional; null for either one must not turn the call into a failure.
    EXPECT_EQ(HDD_GetFileSizeAndInode(name, nullptr, nullptr), 1);
  }
}

TEST_F(PathTest, FileSizeAndInodeDoNotFollowLinks) {
  // The size of a symbolic link is the length of its target text, hence 300. The target doesn't
  // exist, so a lookup that followed the link would fail instead.
  std::string target(300, 't');
  ASSERT_EQ(symlink(target.c_str(), box.Host("/mnt/hd/DataFiles/Link.rec").c_str()), 0);
  uint64_t inode = 0, size = 0;
  EXPECT_EQ(HDD_GetFileSizeAndInode("/DataFiles/Link.rec", &inode, &size), 1);
  EXPECT_EQ(size, 300u) << "the link itself";
}

TEST_F(PathTest, FileSizeAndInodeOfMissingFiles) {
  static const char *const kNames[] = {"Gone.rec", "/DataFiles/Gone.rec", "/mnt/usb/x", ""};
  for (const char *name : kNames) {
    SCOPED_TRACE(name);
    // Arbitrary values that must survive: a failed call leaves both outputs untouched, so they
    // mean something only after a return of 1.
    uint64_t inode = 77, size = 88;
    EXPECT_EQ(HDD_GetFileSizeAndInode(name, &inode, &size), 0);
    EXPECT_EQ(inode, 77u);
    EXPECT_EQ(size, 88u);
  }
  EXPECT_EQ(HDD_GetFileSizeAndInode(nullptr, nullptr, nullptr), 0);
}

// ---- started by another application

TEST_F(PathTest, StartedByTAPSeesTheStartersSegment) {
  // Shared memory keys are global to the host, not part of the box. A segment that is already
  // there would spoil the first check and isn't this test's to remove.
  if (shmget(0x15228, 12, 0) != -1) GTEST_SKIP() << "a segment with the key exists already";
  EXPECT_EQ(HDD_TAP_StartedByTAP(), 0);
  // IPC_EXCL makes the call fail if the key was taken in the meantime, so the segment removed
  // below is surely the one created here.
  int id = shmget(0x15228, 12, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_NE(id, -1);
  EXPECT_EQ(HDD_TAP_StartedByTAP(), 1);
  // Asked twice because the check must not use up the segment: the second answer has to equal the
  // first.
  EXPECT_EQ(HDD_TAP_StartedByTAP(), 1);
  EXPECT_NE(shmget(0x15228, 12, 0), -1) << "the segment is left to its owner";
  // System V segments outlive the process, so one left behind would make later runs skip this
  // test.
  shmctl(id, IPC_RMID, nullptr);
  EXPECT_EQ(HDD_TAP_StartedByTAP(), 0);
}

}  // namespace
