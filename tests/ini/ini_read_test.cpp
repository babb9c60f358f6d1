// Reading entries: how keys are found (case, comments, tails, duplicates, line
// ends) and how the getters turn values into strings and numbers.
#include <limits.h>
#include <string.h>

#include "tests/ini/ini_fixture.h"

namespace {

// No expected value in the tables below equals this text, so getting it back proves that the
// fallback was used and not an entry.
const char kDefault[] = "DEF";

// The expected value and the existence flag are kept apart because an empty value splits them: for
// "Alpha=" the getter falls back to the default while INIKeyExists still reports 1.
struct FindCase {
  const char *name;
  const char *text;
  const char *key;
  const char *value;  // kDefault when the getter must fall back
  bool exists;        // INIKeyExists
};

// A match is plain text up to and including '=', which is why "XAlpha=one" answers for Alpha and
// "Alpha = one" does not. Only a '#' or ';' directly before the match makes it a comment. A value
// runs to the next line feed, less one CR before it; a lone CR ends it only when no line feed
// follows. So "Alpha=one\rBeta=two\r" gives "one", but with a final "\n" instead the value is
// "one\rBeta=two".
const FindCase kFindCases[] = {
    {"plain entry", "Alpha=one\r\nBeta=two\r\n", "Beta", "two", true},
    {"key at the very start", "Alpha=one\r\nBeta=two\r\n", "Alpha", "one", true},
    {"empty value reads as missing", "Alpha=\r\nBeta=two\r\n", "Alpha", kDefault, true},
    {"empty value on the last line", "Beta=two\r\nAlpha=", "Alpha", kDefault, true},
    {"missing key", "Alpha=one\r\n", "Gamma", kDefault, false},
    {"lower-case key, upper-case search", "alpha=one\r\n", "ALPHA", "one", true},
    {"hash comment, then the entry", "#Alpha=old\r\nAlpha=new\r\n", "Alpha", "new", true},
    {"semicolon comment, then the entry", ";Alpha=old\r\nAlpha=new\r\n", "Alpha", "new", true},
    {"commented occurrence only", "#Alpha=old\r\n;Alpha=older\r\n", "Alpha", kDefault, false},
    {"hash and blank before the key is no comment", "# Alpha=old\r\nAlpha=new\r\n", "Alpha", "old", true},
    {"first of two occurrences", "Alpha=first\r\nAlpha=second\r\n", "Alpha", "first", true},
    {"line feeds only", "Alpha=one\nBeta=two\n", "Beta", "two", true},
    {"last line without line end", "Alpha=one\r\nBeta=two", "Beta", "two", true},
    {"lone carriage returns only", "Alpha=one\rBeta=two\r", "Alpha", "one", true},
    {"lone CR with a line feed later", "Alpha=one\rBeta=two\n", "Alpha", "one\rBeta=two", true},
    {"CR CR LF keeps the first CR", "Alpha=one\r\r\n", "Alpha", "one\r", true},
    {"blanks belong to key and value", "Alpha = one \r\n", "Alpha ", " one ", true},
    {"blank before '=' is part of the key", "Alpha = one\r\n", "Alpha", kDefault, false},
    {"tail of a longer key", "XAlpha=one\r\n", "Alpha", "one", true},
    {"section line is plain text", "[Main]\r\nAlpha=one\r\n[Other]\r\n", "Alpha", "one", true},
    {"value holding '=' and '#'", "Alpha=a=b#c\r\n", "Alpha", "a=b#c", true},
    {"empty file", "", "Alpha", kDefault, false},
};

TEST_F(IniTest, FindsEntriesAsTheTextStands) {
  for (const FindCase &c : kFindCases) {
    SCOPED_TRACE(c.name);
    Open(c.text);
    char value[64];
    memset(value, 0x7F, sizeof value);
    // The result is 1 for a fallback as well as for a hit, so it cannot tell whether the key was
    // there; INIKeyExists is asked for that.
    EXPECT_EQ(INIGetString(c.key, value, kDefault, sizeof value), 1);
    EXPECT_STREQ(value, c.value);
    EXPECT_EQ(INIKeyExists(c.key), c.exists ? 1 : 0);
    // TearDown closes only the store that is open at the end, so each row has to close its own
    // before the next Open.
    INICloseFile();
  }
}

TEST_F(IniTest, KeysAreCutTo78Characters) {
  // Exactly the longest key that still counts in full. The first search passes 85 characters and
  // is cut back to these 78.
  std::string key78(78, 'k');
  Open("Other=1\r\n" + key78 + "=long\r\n");
  char value[16];
  // A longer key matches by its first 78 characters only.
  EXPECT_EQ(INIGetString((key78 + "IGNORED").c_str(), value, kDefault, sizeof value), 1);
  EXPECT_STREQ(value, "long");
  // Differs only in the 78th character, which shows that the last character before the cut is
  // still compared.
  EXPECT_EQ(INIGetString((key78.substr(0, 77) + "j").c_str(), value, kDefault, sizeof value), 1);
  EXPECT_STREQ(value, kDefault);
}

TEST_F(IniTest, KeysWithControlCharactersAreNeverFound) {
  // Both keys stand in the text exactly as they are searched for, so a plain text search would
  // find them. The misses below come from the control characters in the keys.
  Open("A\nB=1\r\n\x01Key=2\r\n");
  char value[16];
  EXPECT_EQ(INIGetString("A\nB", value, kDefault, sizeof value), 1);
  EXPECT_STREQ(value, kDefault);
  EXPECT_EQ(INIKeyExists("\x01Key"), 0);
}

// ---- the string getter's contract on buffers and pointers

TEST_F(IniTest, GetStringTruncatesAndTerminates) {
  // The size counts the terminator: the six characters of "abcdef" need 7, size 6 leaves "abcde",
  // and size 1 leaves room for the NUL alone.
  Open("Alpha=abcdef\r\n");
  struct Case {
    const char *name;
    dword size;
    const char *expected;
  } const kCases[] = {
      {"room for all", 16, "abcdef"},
      {"exact fit", 7, "abcdef"},
      {"one short", 6, "abcde"},
      {"size 4", 4, "abc"},
      {"size 1", 1, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char value[32];
    memset(value, 0x7F, sizeof value);
    EXPECT_EQ(INIGetString("Alpha", value, kDefault, c.size), 1);
    EXPECT_STREQ(value, c.expected);
    // Everything from the given size on must keep its fill byte. Bytes between the terminator and
    // the size are not checked, so the getter is free to touch them.
    for (size_t i = c.size; i < sizeof value; i++) ASSERT_EQ(value[i], 0x7F) << "byte " << i;
  }
}

TEST_F(IniTest, GetStringDefaultIsTruncatedAndMayBeTheDestination) {
  Open("Alpha=\r\n");
  char value[8];
  memset(value, 0x7F, sizeof value);
  // The default obeys the size just as a stored value does: four characters and a NUL fill bytes 0
  // to 4, and byte 5 keeps its fill.
  EXPECT_EQ(INIGetString("Alpha", value, "defaultvalue", 5), 1);
  EXPECT_STREQ(value, "defa");
  EXPECT_EQ(value[5], 0x7F);
  strcpy(value, "keep");
  // Destination and default are the same buffer here. Callers can thus preset a variable and read
  // over it, keeping the preset when the key is missing.
  EXPECT_EQ(INIGetString("Missing", value, value, sizeof value), 1);
  EXPECT_STREQ(value, "keep");
}

TEST_F(IniTest, GetStringRefusesBadArgumentsWithoutWriting) {
  Open("Alpha=one\r\n");
  char value[8];
  memset(value, 0x7F, sizeof value);
  // A null key, default or destination and a zero size are refused with 0, unlike a missing entry,
  // which gives 1 and the default.
  EXPECT_EQ(INIGetString(nullptr, value, kDefault, sizeof value), 0);
  EXPECT_EQ(INIGetString("Alpha", value, nullptr, sizeof value), 0);
  EXPECT_EQ(INIGetString("Alpha", value, kDefault, 0), 0);
  EXPECT_EQ(INIGetString("Alpha", nullptr, kDefault, sizeof value), 0);
  for (char ch : value) ASSERT_EQ(ch, 0x7F);
}

TEST_F(IniTest, GettersWithoutOpenStoreGiveDefaults) {
  // Open has not been called, so the calls below meet no store at all. That counts as a missing
  // entry, not as a bad argument: the string getter still returns 1.
  ASSERT_EQ(INIBuffer, nullptr);
  char value[8];
  EXPECT_EQ(INIGetString("Alpha", value, kDefault, sizeof value), 1);
  EXPECT_STREQ(value, kDefault);
  EXPECT_EQ(INIGetInt("Alpha", 17, 0, 10), 17);
  EXPECT_EQ(INIGetHexDWord("Alpha", 0x99, 0, 0x10), 0x99u);
  EXPECT_EQ(INIKeyExists("Alpha"), 0);
}

// ---- numbers

struct IntCase {
  const char *name;
  const char *value;  // nullptr: no entry at all
  // The limits apply to parsed numbers only. A default outside them comes back as given, for
  // example 500 with the range 0 to 100.
  int def, min, max;
  int expected;
};

// At most 11 characters are checked for digits, but the conversion takes the whole value. The
// number is formed as 32 bits unsigned, then read as signed, and only then clamped: 2147483648
// becomes INT_MIN, and 4294967295 becomes -1, which passes the full int range unchanged. Leading
// zeros do not mean octal, so "00042" is 42.
const IntCase kIntCases[] = {
    {"plain", "42", 7, 0, 100, 42},
    {"leading zeros", "00042", 7, 0, 100, 42},
    {"negative", "-7", 7, -10, 10, -7},
    {"above the maximum", "500", 7, -100, 100, 100},
    {"negative below the minimum", "-500", 7, -100, 100, -100},
    {"digits then a letter", "12a", 7, 0, 100, 7},
    {"lone minus sign", "-", 7, 0, 100, 7},
    {"empty value", "", 7, 0, 100, 7},
    {"leading blank", " 5", 7, 0, 100, 7},
    {"trailing blank", "5 ", 7, 0, 100, 7},
    {"plus sign", "+5", 7, 0, 100, 7},
    {"minus inside", "5-5", 7, 0, 100, 7},
    {"missing key: default unclamped", nullptr, 500, 0, 100, 500},
    {"bad value: default unclamped", "x", -500, 0, 100, -500},
    {"letter as 11th character", "1234567890x", 7, INT_MIN, INT_MAX, 7},
    {"2^31 wraps to the minimum", "2147483648", 7, INT_MIN, INT_MAX, INT_MIN},
    {"largest 32-bit value reads as -1", "4294967295", 7, INT_MIN, INT_MAX, -1},
    // The box's 32-bit conversion saturates at 0xFFFFFFFF, which reads as -1.
    {"beyond 32 bits saturates", "99999999999", 7, INT_MIN, INT_MAX, -1},
    {"digits beyond the 11 examined are converted", "123456789012345", 7, INT_MIN, INT_MAX, -1},
    {"eleven digits in range", "00000000123", 7, 0, 1000, 123},
};

TEST_F(IniTest, GetIntParsesChecksAndClamps) {
  for (const IntCase &c : kIntCases) {
    SCOPED_TRACE(c.name);
    // A null value leaves the Number line out entirely, while "" writes "Number=" with nothing
    // behind it; both end in the default by different routes.
    Open(c.value ? std::string("Other=9\r\nNumber=") + c.value + "\r\n" : std::string("Other=9\r\n"));
    EXPECT_EQ(INIGetInt("Number", c.def, c.min, c.max), c.expected);
    INICloseFile();
  }
}

TEST_F(IniTest, GetIntOfNullKeyIsZero) {
  Open("Number=5\r\n");
  // Zero is neither the default 7 nor inside 1 to 10, so a null key bypasses both the fallback and
  // the clamping.
  EXPECT_EQ(INIGetInt(nullptr, 7, 1, 10), 0);
  EXPECT_EQ(INIGetHexDWord(nullptr, 7, 1, 10), 0u);
}

struct HexCase {
  const char *name;
  const char *value;
  dword def, min, max;
  dword expected;
};

// Limits compare as unsigned: read as signed, 80000000 would be negative and be raised to the
// minimum 1. Nine digits saturate instead of losing the top one, so "123456789" gives 0xFFFFFFFF
// and not 0x23456789.
const HexCase kHexCases[] = {
    {"lower case", "ff", 7, 0, 0xFFFFFFFF, 0xFF},
    {"upper case", "FF", 7, 0, 0xFFFFFFFF, 0xFF},
    {"mixed case, eight digits", "1a2B3c4D", 7, 0, 0xFFFFFFFF, 0x1A2B3C4D},
    {"leading zeros", "0000001A", 7, 0, 0xFFFFFFFF, 0x1A},
    {"prefix is not accepted", "0x10", 7, 0, 0xFFFFFFFF, 7},
    {"no sign", "-1", 7, 0, 0xFFFFFFFF, 7},
    {"not a digit", "g", 7, 0, 0xFFFFFFFF, 7},
    {"empty value", "", 7, 0, 0xFFFFFFFF, 7},
    {"clamped to the maximum", "FFFFFFFF", 7, 0, 0x1000, 0x1000},
    {"clamped to the minimum", "5", 7, 0x10, 0x20, 0x10},
    {"clamping is unsigned", "80000000", 7, 1, 0xFFFFFFFF, 0x80000000},
    {"bad value: default unclamped", "zz", 0x500, 0, 0x10, 0x500},
    {"nine digits saturate", "123456789", 7, 0, 0xFFFFFFFF, 0xFFFFFFFF},
};

TEST_F(IniTest, GetHexDWordParsesChecksAndClamps) {
  for (const HexCase &c : kHexCases) {
    SCOPED_TRACE(c.name);
    Open(std::string("Hex=") + c.value + "\r\n");
    EXPECT_EQ(INIGetHexDWord("Hex", c.def, c.min, c.max), c.expected);
    INICloseFile();
  }
}

// ---- the search itself

TEST_F(IniTest, FindStartEndReportsKeyAndLastValueCharacter) {
  // The commented line takes 10 bytes with its CR and LF, so the live entry starts at offset 10.
  Open("#Alpha=x\r\nAlpha=abcdef\r\nBeta=\r\n");
  char *start = nullptr, *end = nullptr;
  INIFindStartEnd("Alpha=", &start, &end, BufferSize);
  ASSERT_NE(start, nullptr);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(start - INIBuffer, 10);
  // The end points at the last character of the value, not behind it, hence the + 1 wherever a
  // range is built from it.
  EXPECT_EQ(std::string(start, end + 1), "Alpha=abcdef");

  // The maximum length limits the end.
  INIFindStartEnd("Alpha=", &start, &end, 8);
  // The limit counts from the start of the key, not of the value: 8 characters are the six of
  // "Alpha=" and two of the value.
  EXPECT_EQ(std::string(start, end + 1), "Alpha=ab");

  // An empty value ends on the '=' itself.
  INIFindStartEnd("Beta=", &start, &end, BufferSize);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(*end, '=');
  // With no value character to point at, the end falls back onto the key part, so end + 1 - start
  // is the length of "Beta=" and the value length comes out as 0.
  EXPECT_EQ(end, start + 4);

  // Both pointers still hold the Beta result, so the nulls below show that a miss clears them.
  INIFindStartEnd("Gamma=", &start, &end, BufferSize);
  EXPECT_EQ(start, nullptr);
  EXPECT_EQ(end, nullptr);
}

TEST_F(IniTest, FindStartEndWithoutLineEndHasNoEnd) {
  Open("Alpha=one\r\n");
  // Open makes sure the last line is ended, so this state can only be reached by changing the
  // buffer directly. The new text is shorter than the old and fits.
  strcpy(INIBuffer, "Alpha=one");  // the text as a caller may leave it
  // Preset to a non-null pointer so that the null below must come from the search.
  char *start = nullptr, *end = INIBuffer;
  INIFindStartEnd("Alpha=", &start, &end, BufferSize);
  EXPECT_EQ(start, INIBuffer);
  EXPECT_EQ(end, nullptr);
  char value[8];
  // A start without an end counts as no entry, so the getters give their defaults although the key
  // was found.
  EXPECT_EQ(INIGetString("Alpha", value, kDefault, sizeof value), 1);
  EXPECT_STREQ(value, kDefault);
  EXPECT_EQ(INIGetInt("Alpha", 3, 0, 10), 3);
}

TEST_F(IniTest, FindStartEndLeavesOutputsAloneOnBadArguments) {
  char poison[2];
  char *start = poison, *end = poison;
  // This call has to come first: the next one sets start to null, and the untouched pointer could
  // no longer be seen.
  INIFindStartEnd("Alpha=", &start, &end, 0);  // a zero limit wins over the missing store
  EXPECT_EQ(start, poison);
  INIFindStartEnd("Alpha=", &start, &end, 512);  // no store: only start is set
  EXPECT_EQ(start, nullptr);
  EXPECT_EQ(end, poison);

  Open("Alpha=1\r\n");
  // Set again because the call without a store cleared start.
  start = end = poison;
  INIFindStartEnd("Alpha=", &start, nullptr, BufferSize);
  INIFindStartEnd("Alpha=", nullptr, &end, BufferSize);
  INIFindStartEnd("Alpha=", &start, &end, 0);
  EXPECT_EQ(start, poison);
  EXPECT_EQ(end, poison);
}

}  // namespace
