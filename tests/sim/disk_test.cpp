// The firmware's disk behaviour the plug-in relies on: names below the disk
// root or the current TAP folder, the TAP table's directory text, file handles
// and their path records, folder searches, and injected disk faults.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

// Each test builds files and folders through box with full box paths below /mnt/hd, calls the
// TAP_Hdd functions with names that start at that disk root or at the current folder, then
// compares the results with SimCurrentDir and the files on the host. The current folder carries
// over from one call to the next, so ChangeDir has to come before the relative names that depend
// on it. Success has no common code: ChangeDir and Exist answer 1, while Create and Delete answer
// 0.
class DiskTest : public BoxHostTest {};

// Goes from the handle to its path record and from there to the text, one 32-bit word at a time. A
// zero word on the way gives a marker text, so a comparison fails readably instead of reading
// through null.
std::string PathOfHandle(TYPE_File *f) {
  void *rec = PtrFromWord(GetWordAt(f, TYPEFILE_PATHRECORD_OFFSET));
  if (!rec) return "<no record>";
  const char *text = (const char *)PtrFromWord(GetWordAt(rec, PATHRECORD_PATH_OFFSET));
  return text ? text : "<no text>";
}

// The rows run in order on one current folder: "Sub" is found only because the row before it
// entered /DataFiles. A refused row therefore repeats the folder of the row above.
TEST_F(DiskTest, ChangeDirAbsoluteRelativeAndUp) {
  ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/Sub"));
  struct Case {
    const char *dir;
    dword result;
    const char *after;
  };
  static const Case kCases[] = {
      {"/DataFiles", 1, "/DataFiles"},
      {"Sub", 1, "/DataFiles/Sub"},
      {"Missing", 0, "/DataFiles/Sub"},
      {"..", 1, "/DataFiles"},
      {"/DataFiles/Sub/", 1, "/DataFiles/Sub"},
      {"/../../..", 1, "/"},  // never above the disk root
      {"/ProgramFiles/Settings", 1, "/ProgramFiles/Settings"},
      {"", 0, "/ProgramFiles/Settings"},
      {"/mnt/hd/DataFiles", 0, "/ProgramFiles/Settings"},  // Linux paths are not TAP paths
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(TAP_Hdd_ChangeDir(c.dir), c.result);
    // Compared after refusals as well, since a failed change must leave the current folder as it
    // was.
    EXPECT_EQ(SimCurrentDir(), c.after);
  }
  EXPECT_EQ(TAP_Hdd_ChangeDir(nullptr), 0u);
}

// That the name exists is not enough, it has to be a folder. The test also relies on starting at
// the disk root.
TEST_F(DiskTest, ChangeDirRefusesAFile) {
  ASSERT_TRUE(box.WriteFile("/mnt/hd/DataFiles/Film.rec", "x"));
  EXPECT_EQ(TAP_Hdd_ChangeDir("/DataFiles/Film.rec"), 0u);
  EXPECT_EQ(SimCurrentDir(), "/");
}

TEST_F(DiskTest, CreateExistDeleteFollowTheCurrentFolder) {
  ASSERT_EQ(TAP_Hdd_ChangeDir("/ProgramFiles/Settings"), 1u);
  // Here 0 means success, the reverse of ChangeDir.
  EXPECT_EQ(TAP_Hdd_Create("Morvantide", ATTR_FOLDER), 0u);
  EXPECT_EQ(TAP_Hdd_Create("Morvantide", ATTR_FOLDER), 0u);  // already there counts
  EXPECT_TRUE(box.Exists("/mnt/hd/ProgramFiles/Settings/Morvantide"));
  ASSERT_EQ(TAP_Hdd_ChangeDir("Morvantide"), 1u);
  EXPECT_EQ(TAP_Hdd_Exist("Morvantide.ini"), 0);
  EXPECT_EQ(TAP_Hdd_Create("Morvantide.ini", ATTR_NORMAL), 0u);
  EXPECT_EQ(TAP_Hdd_Exist("Morvantide.ini"), 1);
  EXPECT_EQ(TAP_Hdd_Exist("/ProgramFiles/Settings/Morvantide/Morvantide.ini"), 1);
  EXPECT_EQ(box.ReadFile("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.ini"), "");

  // An existing file is never truncated by a second create.
  ASSERT_TRUE(box.WriteFile("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.ini", "[x]"));
  // A file that exists makes Create fail, unlike the folder above, whose second create still
  // returned 0.
  EXPECT_NE(TAP_Hdd_Create("Morvantide.ini", ATTR_NORMAL), 0u);
  EXPECT_EQ(box.ReadFile("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.ini"), "[x]");

  EXPECT_EQ(TAP_Hdd_Delete("Morvantide.ini"), 0);
  EXPECT_EQ(TAP_Hdd_Exist("Morvantide.ini"), 0);
  EXPECT_NE(TAP_Hdd_Delete("Morvantide.ini"), 0);
  // A folder with something in it stays.
  ASSERT_TRUE(box.WriteFile("/mnt/hd/ProgramFiles/Settings/Morvantide/keep", "k"));
  EXPECT_NE(TAP_Hdd_Delete("/ProgramFiles/Settings/Morvantide"), 0);
  EXPECT_TRUE(box.Exists("/mnt/hd/ProgramFiles/Settings/Morvantide/keep"));
  // ".." stops at the disk root: nothing lands outside it.
  EXPECT_EQ(TAP_Hdd_Create("../../../../../escape", ATTR_NORMAL), 0u);
  // The current folder is three levels below the disk root and the name goes up five. Unbounded,
  // it would climb through /mnt/hd and /mnt and end as /escape; stopped one level late it would be
  // /mnt/escape.
  EXPECT_FALSE(box.Exists("/escape"));
  EXPECT_FALSE(box.Exists("/mnt/escape"));
  EXPECT_TRUE(box.Exists("/mnt/hd/escape"));
}

TEST_F(DiskTest, TapTableDirectoryTextFollowsChangeDir) {
  // The text the firmware keeps for the plug-in is the absolute box path.
  ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/Sub"));
  ASSERT_EQ(TAP_Hdd_ChangeDir("/DataFiles/Sub"), 1u);
  // SimCurrentDir gives the folder as a TAP names it, without /mnt/hd in front.
  EXPECT_EQ(SimCurrentDir(), "/DataFiles/Sub");
  ASSERT_EQ(TAP_Hdd_ChangeDir("/"), 1u);
  EXPECT_EQ(SimCurrentDir(), "/");
}

// The calls share one file position, so their order matters: a step added or removed shifts each
// number expected after it.
TEST_F(DiskTest, FileHandleReadWriteSeekAndPathRecord) {
  ASSERT_TRUE(box.WriteFile("/mnt/hd/DataFiles/Film.rec.inf", std::string("0123456789")));
  ASSERT_EQ(TAP_Hdd_ChangeDir("/DataFiles"), 1u);
  TYPE_File *f = TAP_Hdd_Fopen("Film.rec.inf");
  ASSERT_NE(f, nullptr);
  // The handle lives where a 32-bit word reaches it, and names the box path.
  EXPECT_LT((uintptr_t)f, 0x100000000ull);
  // The file was opened by a relative name, yet the record must hold the full path.
  EXPECT_EQ(PathOfHandle(f), "/mnt/hd/DataFiles/Film.rec.inf");
  EXPECT_EQ(TAP_Hdd_Flen(f), 10u);

  char buf[16] = {};
  // The result counts blocks, not bytes: two blocks of 4 give 2 and move the position to 8.
  EXPECT_EQ(TAP_Hdd_Fread(buf, 4, 2, f), 2u);
  EXPECT_EQ(std::string(buf, 8), "01234567");
  EXPECT_EQ(TAP_Hdd_Ftell(f), 8u);
  // A short read counts whole blocks only, and the position moves by the bytes read.
  EXPECT_EQ(TAP_Hdd_Fread(buf, 4, 1, f), 0u);
  // Only 2 of the 4 bytes were left, so no block was complete, but the position still went from 8
  // to 10.
  EXPECT_EQ(TAP_Hdd_Ftell(f), 10u);

  EXPECT_EQ(TAP_Hdd_Fseek(f, 2, SEEK_SET_TAP), 2u);
  EXPECT_EQ(TAP_Hdd_Fwrite("ab", 1, 2, f), 2u);
  // Fseek returns the new position: one before the end of 10 bytes is 9. The next seek goes on to
  // 10, so the "Z" is appended and the file grows to 11.
  EXPECT_EQ(TAP_Hdd_Fseek(f, -1, SEEK_END_TAP), 9u);
  EXPECT_EQ(TAP_Hdd_Fseek(f, 1, SEEK_CUR_TAP), 10u);
  EXPECT_EQ(TAP_Hdd_Fwrite("Z", 1, 1, f), 1u);
  // A refused seek returns the position it left unchanged, here 11, so the result alone does not
  // tell a caller that it failed.
  EXPECT_EQ(TAP_Hdd_Fseek(f, -100, SEEK_CUR_TAP), 11u);  // before the start: refused
  EXPECT_EQ(TAP_Hdd_Flen(f), 11u);
  EXPECT_EQ(SimOpenFileCount(), 1u);
  TAP_Hdd_Fclose(f);
  EXPECT_EQ(SimOpenFileCount(), 0u);
  // "ab" replaced bytes 2 and 3 in place, and "Z" became the eleventh byte.
  EXPECT_EQ(box.ReadFile("/mnt/hd/DataFiles/Film.rec.inf"), "01ab456789Z");

  EXPECT_EQ(TAP_Hdd_Fopen("Missing.inf"), nullptr);
  EXPECT_EQ(TAP_Hdd_Fopen("/DataFiles"), nullptr);  // a folder is not a file
}

// Each of the four calls on the made-up handle must add exactly one guest error. The count is
// compared with its value at the start, so earlier errors do not matter.
TEST_F(DiskTest, BadHandlesAreReportedNotFollowed) {
  unsigned before = SimGuestErrorCount();
  byte fake[256] = {};
  TYPE_File *bad = (TYPE_File *)fake;
  char buf[4];
  EXPECT_EQ(TAP_Hdd_Fread(buf, 1, 4, bad), 0u);
  EXPECT_EQ(TAP_Hdd_Fwrite(buf, 1, 4, bad), 0u);
  EXPECT_EQ(TAP_Hdd_Flen(bad), 0u);
  TAP_Hdd_Fclose(bad);
  EXPECT_EQ(SimGuestErrorCount(), before + 4);
}

// The names probe the filter's edges: "inf" has no dot and "x.INF" is in capitals, so the filter
// "inf" finds neither, and "a.rec.inf" counts by its last extension only, so "rec" misses it.
TEST_F(DiskTest, FindFirstFiltersFilesButAlwaysReturnsFolders) {
  for (const char *f : {"b.rec", "a.rec.inf", "c.mpg", "d.txt", "e.rec.nav", "inf", "x.INF"})
    ASSERT_TRUE(box.WriteFile(std::string("/mnt/hd/DataFiles/") + f, "data"));
  ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/Folder.txt"));
  ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/AutoDescramble"));
  ASSERT_EQ(TAP_Hdd_ChangeDir("/DataFiles"), 1u);

  struct Case {
    const char *ext;
    std::set<std::string> files;  // besides the two folders
  };
  static const Case kCases[] = {
      {"*", {"b.rec", "a.rec.inf", "c.mpg", "d.txt", "e.rec.nav", "inf", "x.INF"}},
      {"inf", {"a.rec.inf"}},
      {"rec|mpg", {"b.rec", "c.mpg"}},
      {"nav|txt", {"e.rec.nav", "d.txt"}},
      {"ts", {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.ext);
    TYPE_FolderEntry e;
    // Filled with 0xFF so that a field the search forgets to set shows up, such as the size of a
    // folder, which must be 0.
    memset(&e, 0xFF, sizeof e);
    dword count = TAP_Hdd_FindFirst(&e, c.ext);
    // The two folders come on top of the matching files, so even "ts", which matches no file,
    // gives 2.
    EXPECT_EQ(count, c.files.size() + 2);
    std::set<std::string> files, folders;
    std::string last;
    for (dword i = 0; i < count; i++) {
      // FindFirst has already delivered the first entry, so FindNext is called one time fewer than
      // the count.
      if (i) {
        ASSERT_EQ(TAP_Hdd_FindNext(&e), 1u);
      }
      std::string name = e.name;
      // The comparison is strict, so an entry returned twice fails too. The empty start value
      // sorts before each name.
      EXPECT_LT(last, name) << "entries come sorted by name";
      last = name;
      if (e.attr == ATTR_FOLDER) {
        folders.insert(name);
        EXPECT_EQ(e.size, 0u);
      } else {
        EXPECT_EQ(e.attr, ATTR_NORMAL);
        EXPECT_EQ(e.size, 4u);
        files.insert(name);
      }
    }
    EXPECT_EQ(TAP_Hdd_FindNext(&e), 0u);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(folders, (std::set<std::string>{"AutoDescramble", "Folder.txt"}));
  }
}

TEST_F(DiskTest, FindFirstOnAnEmptyFolderAndEntryTime) {
  ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/Empty"));
  ASSERT_EQ(TAP_Hdd_ChangeDir("/DataFiles/Empty"), 1u);
  TYPE_FolderEntry e;
  EXPECT_EQ(TAP_Hdd_FindFirst(&e, "*"), 0u);
  EXPECT_EQ(TAP_Hdd_FindNext(&e), 0u);

  // The entry's time is the file's modification time as local TF time.
  ASSERT_TRUE(box.WriteFile("/mnt/hd/DataFiles/Empty/t.rec", "1"));
  struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};  // 2023-11-14 22:13:20 UTC
  // Has to follow WriteFile, because a later write would set the modification time anew.
  ASSERT_EQ(utimensat(AT_FDCWD, box.Host("/mnt/hd/DataFiles/Empty/t.rec").c_str(), times, 0), 0);
  SimSetTimeZone(120);
  ASSERT_EQ(TAP_Hdd_FindFirst(&e, "rec"), 1u);
  // The zone of 120 minutes turns 22:13 UTC into 00:13 of the next day. The day number fills the
  // upper 16 bits, then come the hour and the minute in a byte each; the 20 seconds are dropped.
  EXPECT_EQ(e.mtime, (dword)(TAP_MakeMjd(2023, 11, 15) << 16 | 0 << 8 | 13));
}

// A receiver's disk attached to a PC may hold links anywhere, also into the
// PC's own files: a search lists a link as a link, and no call enters, opens
// or creates anything through one. Deleting a link removes the link.
TEST_F(DiskTest, LinksAreListedAsLinksAndNeverPassed) {
  // This folder lies beside the box root, not below it, so it is built with plain host calls. It
  // is removed first because mkdir would fail on one left by a run that stopped early.
  const std::string outside = box.root() + "-outside";
  RemoveTree(outside);
  ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
  ASSERT_EQ(mkdir((outside + "/Films").c_str(), 0777), 0);
  FILE *t = fopen((outside + "/Films/x.rec.inf").c_str(), "wb");
  ASSERT_NE(t, nullptr);
  fputs("outside", t);
  fclose(t);
  ASSERT_TRUE(box.WriteFile("/mnt/hd/DataFiles/a.rec.inf", "inside"));
  const std::string df = box.Host("/mnt/hd/DataFiles");
  ASSERT_EQ(symlink((outside + "/Films").c_str(), (df + "/Decrypted").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/Films/x.rec.inf").c_str(), (df + "/l.rec.inf").c_str()), 0);
  // A link to its own folder: a walk that followed it would find the same files again at each
  // level.
  ASSERT_EQ(symlink(".", (df + "/Loop").c_str()), 0);
  ASSERT_EQ(symlink("a.rec.inf", (df + "/near.rec.inf").c_str()), 0);  // even one inside

  ASSERT_EQ(TAP_Hdd_ChangeDir("/DataFiles"), 1u);
  struct Listed {
    byte attr;
    uint64_t size;
  };
  std::map<std::string, Listed> seen;
  TYPE_FolderEntry e;
  // FindFirst returns a count and FindNext 1 or 0, so both serve as the condition to go on.
  for (dword more = TAP_Hdd_FindFirst(&e, "inf"); more; more = TAP_Hdd_FindNext(&e))
    seen[e.name] = {e.attr, e.size};
  // A link's size is the length of its target text: "a.rec.inf" has 9 characters, while the file
  // it points to holds the 6 bytes of "inside".
  const std::map<std::string, Listed> want = {
      {"a.rec.inf", {ATTR_NORMAL, 6}},
      {"l.rec.inf", {SIM_ATTR_LINK, (uint64_t)(outside + "/Films/x.rec.inf").size()}},
      {"near.rec.inf", {SIM_ATTR_LINK, 9}},
  };
  // Links to folders match no filter: they are no folders.
  ASSERT_EQ(seen.size(), want.size());
  for (const auto &w : want) {
    SCOPED_TRACE(w.first);
    ASSERT_TRUE(seen.count(w.first));
    EXPECT_EQ(seen[w.first].attr, w.second.attr);
    EXPECT_EQ(seen[w.first].size, w.second.size);
  }
  // "*" also lists the links to folders: the one real file and the four links make 5.
  ASSERT_GE(TAP_Hdd_FindFirst(&e, "*"), 5u);

  struct Case {
    const char *name;
    dword changeDir;  // TAP_Hdd_ChangeDir
    int exist;        // TAP_Hdd_Exist
    bool opens;       // TAP_Hdd_Fopen gives a handle
  };
  // The name of a link exists, but a path that leads through one does not, even where the target
  // is inside the disk. ChangeDir fails in each row, as none names a real folder.
  static const Case kCases[] = {
      {"/DataFiles/Decrypted", 0, 1, false},
      {"/DataFiles/Decrypted/x.rec.inf", 0, 0, false},
      {"/DataFiles/Loop", 0, 1, false},
      {"/DataFiles/Loop/a.rec.inf", 0, 0, false},
      {"/DataFiles/l.rec.inf", 0, 1, false},
      {"/DataFiles/near.rec.inf", 0, 1, false},
      {"/DataFiles/a.rec.inf", 0, 1, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TAP_Hdd_ChangeDir(c.name), c.changeDir);
    EXPECT_EQ(SimCurrentDir(), "/DataFiles");
    EXPECT_EQ(TAP_Hdd_Exist(c.name), c.exist);
    TYPE_File *f = TAP_Hdd_Fopen(c.name);
    EXPECT_EQ(f != nullptr, c.opens);
    if (f) TAP_Hdd_Fclose(f);
  }
  // Nothing is made behind a link, and deleting one removes only the link.
  EXPECT_NE(TAP_Hdd_Create("/DataFiles/Decrypted/new.rec", ATTR_NORMAL), 0u);
  EXPECT_NE(TAP_Hdd_Create("/DataFiles/Decrypted/New", ATTR_FOLDER), 0u);
  // The link already takes this name, so the create fails and the file behind it keeps its text.
  EXPECT_NE(TAP_Hdd_Create("/DataFiles/l.rec.inf", ATTR_NORMAL), 0u);
  EXPECT_NE(TAP_Hdd_Delete("/DataFiles/Decrypted/x.rec.inf"), 0);
  EXPECT_EQ(TAP_Hdd_Delete("/DataFiles/Decrypted"), 0);
  EXPECT_EQ(TAP_Hdd_Delete("/DataFiles/l.rec.inf"), 0);
  EXPECT_FALSE(box.Exists("/mnt/hd/DataFiles/Decrypted"));
  EXPECT_FALSE(box.Exists("/mnt/hd/DataFiles/l.rec.inf"));
  EXPECT_EQ(ReadHostFile(outside + "/Films/x.rec.inf"), "outside");
  std::vector<std::string> names;
  // Lists the outside folder itself, since a file made there through the link would not show in
  // the return codes. Names with a leading dot are skipped, which drops "." and "..".
  if (DIR *d = opendir((outside + "/Films").c_str())) {
    while (dirent *de = readdir(d))
      if (de->d_name[0] != '.') names.push_back(de->d_name);
    closedir(d);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"x.rec.inf"}));
  RemoveTree(outside);
}

// In a fault text the number says which of the next calls fails, counted from 1 and from the
// moment it is set; a plus makes the later ones fail too.
TEST_F(DiskTest, InjectedFaultsFailTheNamedCall) {
  ASSERT_TRUE(box.WriteFile("/mnt/hd/DataFiles/a.ini", ""));
  ASSERT_EQ(TAP_Hdd_ChangeDir("/DataFiles"), 1u);
  TYPE_File *f = TAP_Hdd_Fopen("a.ini");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(SimSetFault("fwrite:3"), 1);
  EXPECT_EQ(TAP_Hdd_Fwrite("1", 1, 1, f), 1u);
  EXPECT_EQ(TAP_Hdd_Fwrite("2", 1, 1, f), 1u);
  EXPECT_EQ(TAP_Hdd_Fwrite("3", 1, 1, f), 0u);  // disk full, nothing written
  EXPECT_EQ(TAP_Hdd_Fwrite("4", 1, 1, f), 1u);
  // Counting starts afresh: four writes have gone by, yet 1+ hits the very next one.
  ASSERT_EQ(SimSetFault("fwrite:1+"), 1);
  EXPECT_EQ(TAP_Hdd_Fwrite("5", 1, 1, f), 0u);
  EXPECT_EQ(TAP_Hdd_Fwrite("6", 1, 1, f), 0u);
  TAP_Hdd_Fclose(f);
  // Writes 3, 5 and 6 failed and left no gap, so a failed write does not move the position.
  EXPECT_EQ(box.ReadFile("/mnt/hd/DataFiles/a.ini"), "124");

  ASSERT_EQ(SimSetFault("fopen:1"), 1);
  EXPECT_EQ(TAP_Hdd_Fopen("a.ini"), nullptr);
  f = TAP_Hdd_Fopen("a.ini");
  EXPECT_NE(f, nullptr);
  TAP_Hdd_Fclose(f);

  // Both a name and a count of at least 1 are required, with nothing after the count but the
  // optional plus.
  for (const char *bad : {"fwrite", "fwrite:", "fwrite:0", ":3", "fwrite:3x", "fwrite:-1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(SimSetFault(bad), 0);
  }
}

}  // namespace
