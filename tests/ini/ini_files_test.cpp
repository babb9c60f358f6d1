// Finding, opening and saving ini files: the folder priority, the location
// codes and where each code writes, the current directory around the work,
// failures of the disk, and input that is no ini text at all.
#include <string.h>
#include <unistd.h>

#include <string>

#include "lib/path/path.h"
#include "tests/ini/ini_fixture.h"

namespace {

// The four places in the order they are searched. A hit is reported as code 2, 3, 4 or 5 in this
// order.
constexpr char kCurrent[] = "/mnt/hd/DataFiles/Where.ini";
constexpr char kApp[] = "/mnt/hd/ProgramFiles/Settings/App/Where.ini";
constexpr char kSettings[] = "/mnt/hd/ProgramFiles/Settings/Where.ini";
constexpr char kPrograms[] = "/mnt/hd/ProgramFiles/Where.ini";

class IniFileTest : public IniTest {
 protected:
  // The base class has to run first, because the box is used right after it. The application
  // folder must exist before Place() writes into it, and each test starts in /DataFiles, the
  // folder of kCurrent.
  void SetUp() override {
    IniTest::SetUp();
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/App"));
    ASSERT_EQ(HDD_ChangeDir("/DataFiles"), 1);
  }
  static std::string CurrentDir() {
    char dir[PATH_MAX_BOX];
    // "?" equals no folder a test expects, so a failed query shows up as a mismatch.
    if (HDD_TAP_GetCurrentDir(dir) != 0) return "?";
    return dir;
  }
  // Each copy names its own folder, so the store shows which one was read.
  void Place(bool current, bool app, bool settings, bool programs) {
    // A false flag skips the copy but does not delete an old one; callers that run several cases
    // clear the files themselves.
    if (current) { ASSERT_TRUE(box.WriteFile(kCurrent, "Where=current\r\n")); }
    if (app) { ASSERT_TRUE(box.WriteFile(kApp, "Where=app\r\n")); }
    if (settings) { ASSERT_TRUE(box.WriteFile(kSettings, "Where=settings\r\n")); }
    if (programs) { ASSERT_TRUE(box.WriteFile(kPrograms, "Where=programs\r\n")); }
  }
  static std::string Where() {
    char value[32];
    // "none" is the default, so it stands for an empty store or one without the key.
    INIGetString("Where", value, "none", sizeof value);
    return value;
  }
};

struct LocateCase {
  const char *name;
  bool current, app, settings, programs;
  const char *appName;
  dword code;
  // A successful search leaves the current directory at the folder of the hit, and a failed one
  // returns to the start.
  const char *dirAfterLocate;
  const char *where;  // what the opened store holds
};

// With an empty or null application name that folder is left out, even if the file lies there. A
// name starting with '/' or a folder that does not exist does not end the search, which goes on
// with Settings and /ProgramFiles.
const LocateCase kLocateCases[] = {
    {"only /ProgramFiles", false, false, false, true, "App", 5, "/ProgramFiles", "programs"},
    {"Settings beats /ProgramFiles", false, false, true, true, "App", 4, "/ProgramFiles/Settings",
     "settings"},
    {"application folder beats Settings", false, true, true, true, "App", 3,
     "/ProgramFiles/Settings/App", "app"},
    {"current directory beats everything", true, true, true, true, "App", 2, "/DataFiles", "current"},
    {"only the application folder", false, true, false, false, "App", 3, "/ProgramFiles/Settings/App",
     "app"},
    {"no application folder given", false, true, true, false, nullptr, 4, "/ProgramFiles/Settings",
     "settings"},
    {"empty application folder", false, true, false, false, "", 0, "/DataFiles", "none"},
    {"application folder starting with '/' is ignored", false, true, false, true, "/App", 5,
     "/ProgramFiles", "programs"},
    {"application folder that does not exist", false, false, true, false, "Nope", 4,
     "/ProgramFiles/Settings", "settings"},
    {"nowhere", false, false, false, false, "App", 0, "/DataFiles", "none"},
};

TEST_F(IniFileTest, LocateAndOpenFollowTheFolderPriority) {
  for (const LocateCase &c : kLocateCases) {
    SCOPED_TRACE(c.name);
    for (const char *p : {kCurrent, kApp, kSettings, kPrograms}) RemoveTree(box.Host(p));
    Place(c.current, c.app, c.settings, c.programs);

    ASSERT_EQ(HDD_ChangeDir("/DataFiles"), 1);
    EXPECT_EQ(INILocateFile("Where.ini", c.appName), c.code);
    EXPECT_EQ(CurrentDir(), c.dirAfterLocate);

    // Needed because locating has moved the directory. Without it the file would be found in the
    // current directory and the code would be 2 whatever the case.
    ASSERT_EQ(HDD_ChangeDir("/DataFiles"), 1);
    dword opened = INIOpenFile("Where.ini", c.appName);
    // Opening turns "not found" into an empty new store with its own code, where locating returns
    // 0.
    EXPECT_EQ(opened, c.code ? c.code : INILOCATION_NewFile);
    EXPECT_EQ(CurrentDir(), "/DataFiles") << "open restores the directory";
    EXPECT_EQ(Where(), c.where);
    INICloseFile();
  }
}

TEST_F(IniFileTest, LocateWithoutNameFindsNothing) {
  EXPECT_EQ(INILocateFile(nullptr, "App"), 0u);
  EXPECT_EQ(INILocateFile("", "App"), 0u);
  EXPECT_EQ(CurrentDir(), "/DataFiles");
}

TEST_F(IniFileTest, LocateFromTheDiskRootReturnsThere) {
  // The other tests start in /DataFiles; here a failed search has to lead back to the root of the
  // disk itself.
  ASSERT_EQ(HDD_ChangeDir("/"), 1);
  EXPECT_EQ(INILocateFile("Nowhere.ini", nullptr), 0u);
  EXPECT_EQ(SimCurrentDir(), "/");
}

// ---- saving

struct SaveCase {
  const char *name;
  dword code;
  const char *appName;
  const char *written;  // box path of the file, nullptr: refused
};

// Codes 0, 1 and 5 share one target. Code 3 needs a non-empty application name, and the first code
// beyond the known ones is refused as well.
const SaveCase kSaveCases[] = {
    {"code 0 writes into /ProgramFiles", 0, nullptr, "/mnt/hd/ProgramFiles/New.ini"},
    {"code 1 writes into /ProgramFiles", 1, nullptr, "/mnt/hd/ProgramFiles/New.ini"},
    {"code 2 writes into the current directory", 2, nullptr, "/mnt/hd/DataFiles/New.ini"},
    {"code 3 creates the application folder", 3, "Fresh", "/mnt/hd/ProgramFiles/Settings/Fresh/New.ini"},
    {"code 4 writes into Settings", 4, nullptr, "/mnt/hd/ProgramFiles/Settings/New.ini"},
    {"code 5 writes into /ProgramFiles", 5, "App", "/mnt/hd/ProgramFiles/New.ini"},
    {"code 6 is refused", 6, nullptr, nullptr},
    {"code 3 without application folder is refused", 3, nullptr, nullptr},
    {"code 3 with an empty application folder is refused", 3, "", nullptr},
};

TEST_F(IniFileTest, SaveWritesWhereTheCodeSays) {
  for (const SaveCase &c : kSaveCases) {
    SCOPED_TRACE(c.name);
    // Removed so that code 3 has to create the folder again. The loop below clears the files of
    // earlier cases, which INIOpenFile would otherwise find and answer with their location instead
    // of INILOCATION_NewFile.
    RemoveTree(box.Host("/mnt/hd/ProgramFiles/Settings/Fresh"));
    for (const char *p : {"/mnt/hd/ProgramFiles/New.ini", "/mnt/hd/DataFiles/New.ini",
                          "/mnt/hd/ProgramFiles/Settings/New.ini"})
      RemoveTree(box.Host(p));
    ASSERT_EQ(INIOpenFile("New.ini", nullptr), INILOCATION_NewFile);
    INISetString("Key", "value");
    EXPECT_EQ(INISaveFile("New.ini", c.code, c.appName), c.written ? 1 : 0);
    EXPECT_EQ(CurrentDir(), "/DataFiles");
    if (c.written) { EXPECT_EQ(box.ReadFile(c.written), "Key=value\r\n"); }
    // Looks at all four targets and expects the file in none but the wanted one. A refused save
    // has no target, and the null test keeps strcmp from seeing it.
    for (const char *p : {"/mnt/hd/ProgramFiles/New.ini", "/mnt/hd/DataFiles/New.ini",
                          "/mnt/hd/ProgramFiles/Settings/New.ini",
                          "/mnt/hd/ProgramFiles/Settings/Fresh/New.ini"})
      if (!c.written || strcmp(p, c.written) != 0) { EXPECT_FALSE(box.Exists(p)) << p; }
    ASSERT_NE(INIBuffer, nullptr) << "saving keeps the store open";
    INICloseFile();
  }
}

TEST_F(IniFileTest, SaveCreatesAMissingSettingsFolder) {
  // Takes the application folder along with it, so saving has to create two levels.
  ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd/ProgramFiles/Settings")));
  ASSERT_EQ(INIOpenFile("New.ini", "App"), INILOCATION_NewFile);
  INISetInt("N", 1);
  EXPECT_EQ(INISaveFile("New.ini", INILOCATION_AtAppDir, "App"), 1);
  EXPECT_EQ(box.ReadFile("/mnt/hd/ProgramFiles/Settings/App/New.ini"), "N=1\r\n");
}

TEST_F(IniFileTest, SaveReplacesALongerFileWhole) {
  ASSERT_TRUE(box.WriteFile(kSettings, "Where=settings\r\nPadding=" + std::string(3000, 'p') + "\r\n"));
  ASSERT_EQ(INIOpenFile("Where.ini", nullptr), INILOCATION_AtSettingsDir);
  // An empty value keeps its key, so the text shrinks by 3000 bytes. If the old file were not cut,
  // its tail would follow the new text.
  INISetString("Padding", "");
  EXPECT_EQ(INISaveFile("Where.ini", INILOCATION_AtSettingsDir, nullptr), 1);
  EXPECT_EQ(box.ReadFile(kSettings), "Where=settings\r\nPadding=\r\n");
}

TEST_F(IniFileTest, SaveWithoutStoreOrNameIsRefused) {
  // No store has been opened yet, so there is nothing to write although name and code are valid.
  // The calls further down have a store but no name.
  EXPECT_EQ(INISaveFile("New.ini", INILOCATION_AtSettingsDir, nullptr), 0);
  EXPECT_FALSE(box.Exists("/mnt/hd/ProgramFiles/Settings/New.ini"));
  ASSERT_EQ(INIOpenFile("New.ini", nullptr), INILOCATION_NewFile);
  EXPECT_EQ(INISaveFile(nullptr, INILOCATION_AtSettingsDir, nullptr), 0);
  EXPECT_EQ(INISaveFile("", INILOCATION_AtSettingsDir, nullptr), 0);
}

TEST_F(IniFileTest, SaveReportsDiskFailures) {
  struct Case {
    const char *name;
    const char *fault;
  } const kCases[] = {
      {"disk full", "fwrite:1"},
      {"file cannot be opened", "fopen:1"},
      {"folder cannot be entered", "changedir:1+"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // A failed write may leave an empty file behind; every case starts without one.
    unlink(box.Host("/mnt/hd/ProgramFiles/Settings/New.ini").c_str());
    ASSERT_EQ(INIOpenFile("New.ini", nullptr), INILOCATION_NewFile);
    INISetString("Key", "value");
    // Set after opening, so the fault meets the save and not the open. It is cleared before the
    // store is closed and the file is read back.
    ASSERT_TRUE(SimSetFault(c.fault));
    EXPECT_EQ(INISaveFile("New.ini", INILOCATION_AtSettingsDir, nullptr), 0);
    SimClearFaults();
    INICloseFile();
    // Does not ask for a missing file, merely that the full text did not get there after a
    // reported failure.
    EXPECT_NE(box.ReadFile("/mnt/hd/ProgramFiles/Settings/New.ini"), "Key=value\r\n");
  }
}

TEST_F(IniFileTest, OpenReportsDiskAndMemoryFailures) {
  Place(false, false, true, false);
  struct Case {
    const char *name;
    const char *fault;
    bool storeLeft;  // a buffer stays until INICloseFile
  } const kCases[] = {
      {"file cannot be opened", "fopen:1", false},
      {"no memory for the text", "memalloc:1", false},
      {"read fails", "fread:1", true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SimSetFault(c.fault));
    // A file that exists but cannot be loaded gives 0, which keeps it apart from a missing one,
    // reported as INILOCATION_NewFile.
    EXPECT_EQ(INIOpenFile("Where.ini", nullptr), 0u);
    SimClearFaults();
    // After a failed read the buffer is still allocated, so INICloseFile is needed even when
    // opening returned 0.
    EXPECT_EQ(INIBuffer != nullptr, c.storeLeft);
    EXPECT_EQ(CurrentDir(), "/DataFiles");
    INICloseFile();
  }
  // An empty store needs a buffer too. If it cannot be had, opening fails and leaves neither
  // buffer nor size behind.
  ASSERT_TRUE(SimSetFault("memalloc:1"));
  EXPECT_EQ(INIOpenFile("Missing.ini", nullptr), 0u) << "no memory for an empty store";
  EXPECT_EQ(INIBuffer, nullptr);
  EXPECT_EQ(BufferSize, 0u);
}

TEST_F(IniFileTest, CloseIsSafeWhenNothingIsOpen) {
  INICloseFile();
  INICloseFile();
  EXPECT_EQ(INIBuffer, nullptr);
  EXPECT_EQ(BufferSize, 0u);
}

// ---- input that is no ini text

// Deterministic bytes of every value, rich in the characters the store looks at.
std::string Garbage(size_t n, unsigned seed) {
  static const char kHot[] = "=#;\r\n\0AbK";
  std::string s(n, '\0');
  unsigned x = seed;
  for (size_t i = 0; i < n; i++) {
    // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each run and a
    // failing seed can be repeated.
    x = x * 1103515245u + 12345u;
    unsigned r = x >> 16;
    // About one byte in four comes from kHot; sizeof minus 1 leaves out the closing zero but keeps
    // the one in the middle, so 9 characters take part. Seed 1 starts with r = 16838, whose low
    // bits are 2, so the first byte is 0x1C. An r of 8 would pick index 2, the ';'.
    s[i] = (r & 3) == 0 ? kHot[(r >> 2) % (sizeof kHot - 1)] : (char)(r >> 4);
  }
  return s;
}

TEST_F(IniFileTest, GarbageNeverBreaksTheStore) {
  // "=" and "#" are tried as keys although they have a meaning in the text itself.
  const char *const kKeys[] = {"A", "K", "b", "Ab", "AbK", "=", "#", "Key", "x"};
  for (unsigned seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(seed);
    // Sizes run from 297 bytes for seed 1 to 4080 for seed 40.
    ASSERT_TRUE(box.WriteFile(kSettings, Garbage(200 + seed * 97, seed)));
    dword code = INIOpenFile("Where.ini", nullptr);
    ASSERT_EQ(code, INILOCATION_AtSettingsDir);
    for (const char *key : kKeys) {
      char small[4], big[600];
      memset(small, 0x7F, sizeof small);
      // The size passed is one less than the array, which makes small[3] a guard byte. At most two
      // characters and the terminator may be written.
      EXPECT_EQ(INIGetString(key, small, "d", 3), 1);
      EXPECT_LT(strlen(small), 3u);
      EXPECT_EQ(small[3], 0x7F);
      EXPECT_EQ(INIGetString(key, big, "", sizeof big), 1);
      EXPECT_LT(strlen(big), sizeof big);
      // The default 5 lies outside -3 to 3, so a result is either the untouched default or a value
      // brought into the range. The hex call below works the same way with 0x50.
      int n = INIGetInt(key, 5, -3, 3);
      EXPECT_TRUE(n == 5 || (n >= -3 && n <= 3));
      dword h = INIGetHexDWord(key, 0x50, 1, 9);
      EXPECT_TRUE(h == 0x50 || (h >= 1 && h <= 9));
      INIKeyExists(key);
      // The keys that follow are looked up in a text already changed by these writes.
      INISetString(key, "v");
      INISetInt(key, -1);
    }
    // Whatever the text became, the store saves exactly that text.
    std::string text = Text();
    // The code from opening is passed back, so the text returns to the file it came from.
    EXPECT_EQ(INISaveFile("Where.ini", code, nullptr), 1);
    EXPECT_EQ(box.ReadFile(kSettings), text);
    INICloseFile();
  }
}

TEST_F(IniFileTest, OverlongKeysAndValuesAreCut) {
  std::string longValue(5000, 'v');
  ASSERT_TRUE(box.WriteFile(kSettings, "Long=" + longValue + "\r\nNum=" + std::string(3000, '7')));
  ASSERT_EQ(INIOpenFile("Where.ini", nullptr), INILOCATION_AtSettingsDir);
  char value[512];
  EXPECT_EQ(INIGetString("Long", value, "", sizeof value), 1);
  // A buffer of 512 holds 511 characters and the terminator.
  EXPECT_EQ(std::string(value), longValue.substr(0, 511));
  // 3000 digits overflow; the -1 that comes out lies within -10 to 10 and is kept, so neither the
  // default 1 nor the limit 10 is returned.
  EXPECT_EQ(INIGetInt("Num", 1, -10, 10), -1) << "saturated as on the box, then within range";
  std::string hugeKey(10000, 'k');
  EXPECT_EQ(INIGetString(hugeKey.c_str(), value, "d", sizeof value), 1);
  EXPECT_STREQ(value, "d");
  // Writing and looking up must shorten the key alike, or the entry could not be found again. A
  // key of 78 characters finds it too, which shows that the long one was stored cut.
  INISetString(hugeKey.c_str(), "1");
  EXPECT_EQ(INIGetInt(hugeKey.c_str(), 0, 0, 9), 1);
  EXPECT_EQ(INIKeyExists(std::string(78, 'k').c_str()), 1);
}

}  // namespace
