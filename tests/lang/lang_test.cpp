// Language strings: choosing the menu language or the fallback per string,
// escapes, the language codes, failures that load nothing, and that a
// caller's open ini store and current directory survive a load.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "lib/ini/ini.h"
#include "lib/lang/lang.h"
#include "lib/path/path.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

// Loads that pass the file name and the folder name "Morvantide" find this path as the application
// directory, so they report INILOCATION_AtAppDir.
constexpr char kLangFile[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.lng";
// Language numbers index the codes that iso639_1 returns: 2 is "de", so keys starting with de_ are
// read, and 0 is "en".
constexpr int kGerman = 2;
constexpr int kEnglish = 0;

// Each test starts with German as the menu language and must end with no heap block or open file
// more than it began with. Tests may therefore leave strings loaded or a store open, since
// TearDown releases both before it counts.
class LangTest : public BoxHostTest {
 protected:
  void SetUp() override {
    heapBefore = SimLiveHeapBlocks();
    SimSetOsdLanguage(kGerman);
  }
  // This also runs after a failed ASSERT, so an early return from a test leaves nothing behind for
  // the next one. Unloading and closing must come before the heap count, or live strings would be
  // reported as a leak.
  void TearDown() override {
    LangUnloadStrings();
    INICloseFile();
    EXPECT_EQ(SimLiveHeapBlocks(), heapBefore) << "heap blocks left behind";
    EXPECT_EQ(SimOpenFileCount(), 0u);
  }
  // Replaces the language file, then loads it for the current menu language. The write is checked
  // with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  dword Load(const std::string &text, dword count, int fallback = kEnglish) {
    EXPECT_TRUE(box.WriteFile(kLangFile, text));
    return LangLoadStrings("Morvantide.lng", count, fallback, "Morvantide");
  }
  long heapBefore = 0;
};

struct PickCase {
  const char *name;
  const char *file;
  // A language number, or -1 to leave strings missing from the menu language empty.
  int fallback;
  const char *expected;  // string 1
};

// Read with German as the menu language, once through the file and once through an open store.
// Only backslash-n and backslash-r are escapes; a backslash does not escape another. The file text
// x\\ny therefore keeps its first backslash, and the second joins the n to make a line feed.
const PickCase kPickCases[] = {
    {"menu language wins", "de_001=Deutsch\r\nen_001=English\r\n", kEnglish, "Deutsch"},
    {"fallback fills a missing string", "de_000=Null\r\nen_001=English\r\n", kEnglish, "English"},
    {"fallback fills an empty string", "de_001=\r\nen_001=English\r\n", kEnglish, "English"},
    {"neither language: empty", "de_000=Null\r\nen_000=Zero\r\n", kEnglish, ""},
    {"no fallback", "en_001=English\r\n", -1, ""},
    {"other fallback language", "fr_001=Francais\r\nen_001=English\r\n", 1, "Francais"},
    {"keys in any letter case", "DE_001=Gross\r\n", kEnglish, "Gross"},
    {"backslash-n splits lines", "de_001=eins\\nzwei\r\n", kEnglish, "eins\nzwei"},
    {"backslash-r and -n", "de_001=a\\r\\nb\r\n", kEnglish, "a\r\nb"},
    {"other escapes stay", "de_001=tab\\there\\\r\n", kEnglish, "tab\\there\\"},
    {"double backslash before n", "de_001=x\\\\ny\r\n", kEnglish, "x\\\ny"},
    {"commented string is missing", "#de_001=alt\r\nen_001=English\r\n", kEnglish, "English"},
};

TEST_F(LangTest, EachStringComesFromMenuLanguageOrFallback) {
  // The loads follow one another without an unload, so each must release the strings of the one
  // before; the heap count in TearDown would show any left over.
  for (const PickCase &c : kPickCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.file, 3, c.fallback), INILOCATION_AtAppDir);
    // The number of strings is the count asked for, not the number of keys found: three here,
    // though no case has more than two lines.
    EXPECT_EQ(LangNrStrings, 3u);
    EXPECT_STREQ(LangGetString(1), c.expected);
  }
}

// The same texts taken from a store already open give the same strings, and
// leave the store as it was; without a store nothing is loaded.
TEST_F(LangTest, AnOpenStoreLoadsAsTheFileDoes) {
  for (const PickCase &c : kPickCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(box.WriteFile(kLangFile, c.file));
    ASSERT_EQ(INIOpenFile("Morvantide.lng", "Morvantide"), INILOCATION_AtAppDir);
    // A copy of the text, not the pointer, so that a load which changed the buffer in place would
    // show in the comparison below.
    const std::string before = INIBuffer;
    EXPECT_EQ(LangLoadFromStore(3, c.fallback), 1);
    EXPECT_EQ(LangNrStrings, 3u);
    EXPECT_STREQ(LangGetString(1), c.expected);
    EXPECT_EQ(std::string(INIBuffer), before);
    INICloseFile();
  }
  // The strings of the last round are still loaded here. With the store closed, the call must fail
  // and drop them too, not leave the old texts readable.
  EXPECT_EQ(LangLoadFromStore(3, kEnglish), 0);
  EXPECT_EQ(LangNrStrings, 0u);
  EXPECT_STREQ(LangGetString(1), "");
}

// A language named by the caller is loaded whatever the menu language, with
// its fallback as usual, from the file and from an open store alike; a
// number without code loads nothing.
TEST_F(LangTest, ACallersLanguageLoadsInsteadOfTheMenuLanguage) {
  // French lacks string 0, which makes the fallback visible: language 1 gives "Zero" and "Un" with
  // English behind it, but an empty string and "Un" with -1.
  const std::string file = "de_000=Null\r\nde_001=Eins\r\nfr_001=Un\r\nen_000=Zero\r\nen_001=One\r\n";
  ASSERT_TRUE(box.WriteFile(kLangFile, file));
  struct Case {
    int language, fallback;
    const char *zero, *one;
  } const kCases[] = {
      {kEnglish, kEnglish, "Zero", "One"},
      {1, kEnglish, "Zero", "Un"},
      {1, -1, "", "Un"},
      {kGerman, kEnglish, "Null", "Eins"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.language) + " falling back to " + std::to_string(c.fallback));
    EXPECT_EQ(LangLoadStringsFor(c.language, "Morvantide.lng", 2, c.fallback, "Morvantide"), INILOCATION_AtAppDir);
    EXPECT_STREQ(LangGetString(0), c.zero);
    EXPECT_STREQ(LangGetString(1), c.one);
    ASSERT_EQ(INIOpenFile("Morvantide.lng", "Morvantide"), INILOCATION_AtAppDir);
    EXPECT_EQ(LangLoadFromStoreFor(c.language, 2, c.fallback), 1);
    EXPECT_STREQ(LangGetString(0), c.zero);
    EXPECT_STREQ(LangGetString(1), c.one);
    INICloseFile();
  }
  EXPECT_EQ(TAP_GetSystemVar(SYSVAR_OsdLan), kGerman) << "the menu language stays";
  // The codes run from 0 to LANG_NR_LANGUAGES - 1, so this is the first number without one. A
  // valid fallback does not rescue the load.
  EXPECT_EQ(LangLoadStringsFor(LANG_NR_LANGUAGES, "Morvantide.lng", 2, kEnglish, "Morvantide"), 0u);
  EXPECT_EQ(LangNrStrings, 0u);
  EXPECT_EQ(LangLoadStringsFor(-1, "Morvantide.lng", 2, kEnglish, "Morvantide"), 0u);
}

TEST_F(LangTest, NumbersAreThreeDigitsAndOutOfRangeIsEmpty) {
  std::string file;
  // Pads to three digits by hand, which holds for numbers below 100 only: 7 gives de_007 and 41
  // gives de_041.
  for (int i = 0; i < 42; i++) file += "de_" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + "=S" + std::to_string(i) + "\r\n";
  // Three digits are the minimum width, so number 1000 is written with four. The first load, with
  // a count of 42, never reaches it.
  file += "de_1000=thousand\r\n";
  ASSERT_EQ(Load(file, 42), INILOCATION_AtAppDir);
  for (dword i = 0; i < 42; i++) EXPECT_EQ(std::string(LangGetString(i)), "S" + std::to_string(i));
  EXPECT_STREQ(LangGetString(42), "");
  EXPECT_STREQ(LangGetString(0xFFFFFFFF), "");
  // Strings lie back to back, each terminated.
  EXPECT_EQ(LangGetString(1), LangGetString(0) + strlen(LangGetString(0)) + 1);
  // A count of 1001 makes 1000 the last valid number. String 500 is then within range but has no
  // key, so it is empty for another reason than string 42 was above.
  ASSERT_EQ(Load(file, 1001), INILOCATION_AtAppDir);
  EXPECT_STREQ(LangGetString(1000), "thousand");
  EXPECT_STREQ(LangGetString(500), "");
}

TEST_F(LangTest, LongValuesAreCutTo511Characters) {
  // 700 characters are well past the limit; the 511 that remain take 512 bytes with their
  // terminator.
  std::string value(700, 'w');
  ASSERT_EQ(Load("de_000=" + value + "\r\n", 1), INILOCATION_AtAppDir);
  EXPECT_EQ(std::string(LangGetString(0)), value.substr(0, 511));
}

TEST_F(LangTest, FailuresLoadNothing) {
  const std::string file = "de_000=Null\r\nen_000=Zero\r\n";
  struct Case {
    const char *name;
    int menuLanguage;
    dword count;
    int fallback;
    // The file is written in every round for the good load; false removes it again before the load
    // that must fail.
    bool writeFile;
  } const kCases[] = {
      {"menu language without code", 20, 1, kEnglish, true},
      {"fallback out of range", kGerman, 1, 20, true},
      {"count too high", kGerman, 1000000, kEnglish, true},
      {"no language file", kGerman, 1, kEnglish, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(box.WriteFile(kLangFile, file));
    ASSERT_EQ(LangLoadStrings("Morvantide.lng", 1, kEnglish, "Morvantide"), INILOCATION_AtAppDir)
        << "a good load first, which the failing one must undo";
    if (!c.writeFile) RemoveTree(box.Host(kLangFile));
    // Set only after the good load, which would itself fail with a menu language that has no code.
    SimSetOsdLanguage(c.menuLanguage);
    EXPECT_EQ(LangLoadStrings("Morvantide.lng", c.count, c.fallback, "Morvantide"), 0u);
    EXPECT_EQ(LangNrStrings, 0u);
    EXPECT_EQ(LangStrings, nullptr);
    EXPECT_STREQ(LangGetString(0), "");
    if (!c.writeFile) { EXPECT_FALSE(box.Exists(kLangFile)) << "a missing file is not created"; }
    // Back to German, so that the next round's good load finds its language.
    SimSetOsdLanguage(kGerman);
  }
}

TEST_F(LangTest, MemoryShortageLoadsNothing) {
  for (const char *fault : {"memalloc:1", "memalloc:2", "memalloc:3"}) {
    SCOPED_TRACE(fault);
    box.WriteFile(kLangFile, "de_000=Null\r\n");
    // Armed after the file is written and cleared before the checks, so that the load alone runs
    // short of memory. TearDown's heap count then proves that a load broken off midway frees what
    // it had already taken.
    ASSERT_TRUE(SimSetFault(fault));
    EXPECT_EQ(LangLoadStrings("Morvantide.lng", 2, kEnglish, "Morvantide"), 0u);
    SimClearFaults();
    EXPECT_EQ(LangNrStrings, 0u);
    EXPECT_STREQ(LangGetString(0), "");
  }
}

TEST_F(LangTest, ReturnsTheLocationCodeOfTheFile) {
  // The order matters: at first only the settings directory holds the file. Once the application
  // directory has one as well, that one wins, although the other is still there.
  ASSERT_TRUE(box.WriteFile("/mnt/hd/ProgramFiles/Settings/Morvantide.lng", "de_000=Settings\r\n"));
  EXPECT_EQ(LangLoadStrings("Morvantide.lng", 1, kEnglish, "Morvantide"), INILOCATION_AtSettingsDir);
  EXPECT_STREQ(LangGetString(0), "Settings");
  ASSERT_TRUE(box.WriteFile(kLangFile, "de_000=App\r\n"));
  EXPECT_EQ(LangLoadStrings("Morvantide.lng", 1, kEnglish, "Morvantide"), INILOCATION_AtAppDir);
  EXPECT_STREQ(LangGetString(0), "App");
}

TEST_F(LangTest, CallersIniStoreAndDirectorySurvive) {
  ASSERT_TRUE(box.WriteFile("/mnt/hd/DataFiles/Caller.ini", "Mine=42\r\n"));
  ASSERT_EQ(HDD_ChangeDir("/DataFiles"), 1);
  ASSERT_EQ(INIOpenFile("Caller.ini", nullptr), INILOCATION_AtCurrentDir);
  // The pointer and size are kept because the caller must get back the very same buffer, not a
  // reloaded copy of its file.
  char *buffer = INIBuffer;
  dword size = BufferSize;
  ASSERT_EQ(Load("de_000=Null\r\n", 1), INILOCATION_AtAppDir);
  EXPECT_EQ(INIBuffer, buffer);
  EXPECT_EQ(BufferSize, size);
  // The default is 0, so 42 can only come from the caller's own store.
  EXPECT_EQ(INIGetInt("Mine", 0, 0, 100), 42);
  EXPECT_EQ(SimCurrentDir(), "/DataFiles");
  // A failing load restores them as well.
  EXPECT_EQ(LangLoadStrings("Missing.lng", 1, kEnglish, "Morvantide"), 0u);
  EXPECT_EQ(INIBuffer, buffer);
  EXPECT_EQ(INIGetInt("Mine", 0, 0, 100), 42);
  EXPECT_EQ(SimCurrentDir(), "/DataFiles");
}

TEST_F(LangTest, GarbageFileGivesBoundedStrings) {
  std::string garbage(6000, '\0');
  // A fixed seed gives the same bytes on every run, so a failure can be repeated. Unsigned
  // arithmetic wraps by definition, which the generator relies on.
  unsigned x = 7;
  for (char &ch : garbage) {
    x = x * 1103515245u + 12345u;
    unsigned r = x >> 16;
    ch = (r & 7) == 0 ? "\r\n=\\de_0"[r % 8] : (char)(r >> 3);
  }
  garbage[0] = 'x';  // keep a text before the first NUL byte
  // The result is left unchecked, as only the length of what comes out matters. The loop below
  // reads ten numbers past the count of 50 as well.
  Load(garbage, 50);
  for (dword i = 0; i < 60; i++) EXPECT_LT(strlen(LangGetString(i)), 512u);
}

TEST_F(LangTest, LanguageCodes) {
  static const char *const kCodes[] = {"en", "fr", "de", "it", "es", "ar", "el", "tr", "da", "sv",
                                       "no", "nl", "ru", "pl", "fa", "fi", "sk", "th", "cs", "bg"};
  for (int i = 0; i < 20; i++) EXPECT_STREQ(iso639_1(i), kCodes[i]) << i;
  // One past the last code, then a far larger number and a negative one: each must give a null
  // pointer, not read outside the table.
  EXPECT_EQ(iso639_1(20), nullptr);
  EXPECT_EQ(iso639_1(255), nullptr);
  EXPECT_EQ(iso639_1(-1), nullptr);
}

TEST_F(LangTest, UnloadEmptiesEverything) {
  ASSERT_EQ(Load("de_000=Null\r\n", 1), INILOCATION_AtAppDir);
  EXPECT_STREQ(LangGetString(0), "Null");
  LangUnloadStrings();
  EXPECT_EQ(LangStrings, nullptr);
  EXPECT_EQ(LangStringPtr, nullptr);
  EXPECT_EQ(LangNrStrings, 0u);
  EXPECT_STREQ(LangGetString(0), "");
  // Unloading with nothing loaded must do no harm; TearDown unloads once more after this.
  LangUnloadStrings();
}

}  // namespace

namespace {

// Files a user's editor or a damaged disk may leave: what is readable is read,
// the rest is empty, and nothing longer than a value line comes out.
TEST_F(LangTest, BadFilesGiveWhatIsReadable) {
  struct Case {
    const char *name;
    // A std::string, as some texts hold NUL bytes. Those are built with an explicit length, or
    // they would end at the first NUL: 13 bytes for the first line, 1 for the NUL and 13 for the
    // second make 27.
    std::string file;
    const char *s0, *s1;
  } const kCases[] = {
      {"no line end at all", "de_000=eins", "eins", ""},
      {"line feeds only", "de_000=eins\nde_001=zwei\n", "eins", "zwei"},
      {"lone carriage returns", "de_000=eins\rde_001=zwei\r", "eins", "zwei"},
      {"text behind a NUL byte is not read", std::string("de_000=eins\r\n\0de_001=zwei\r\n", 27), "eins", ""},
      {"value cut by a NUL byte", std::string("de_000=ei\0ns\r\n", 14), "ei", ""},
      {"binary before the keys", std::string("\xFF\xFE\x01\x7F\r\n", 6) + "de_001=zwei\r\n", "", "zwei"},
      {"escape at the very end", "de_000=a\\", "a\\", ""},
      {"only an equals sign", "=\r\n", "", ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Without a fallback, a string that cannot be read stays empty. Even a file with no usable key
    // counts as loaded and returns its location.
    ASSERT_EQ(Load(c.file, 2, -1), INILOCATION_AtAppDir);
    EXPECT_STREQ(LangGetString(0), c.s0);
    EXPECT_STREQ(LangGetString(1), c.s1);
    EXPECT_STREQ(LangGetString(2), "");
  }
}

}  // namespace
