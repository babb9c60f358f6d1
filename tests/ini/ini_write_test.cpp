// Changing entries: replacing in place, appending, number formats, the growth
// rule of the capacity, and that untouched text survives byte for byte.
#include <string.h>

#include "tests/ini/ini_fixture.h"

namespace {

// Both texts are the whole store, so a change to a neighbouring line, comment or line end fails
// the row too.
struct SetCase {
  const char *name;
  const char *before;
  const char *key;
  const char *value;
  const char *after;
};

// A replacement starts at the matched key and leaves the line end alone, so "XA=1" keeps its X and
// "A=1\n" its bare LF. An appended entry always ends in CR LF, whatever the file uses. The empty
// file yields a blank first line because opening it already gives the text "\r\n". A value
// reaching over a lone CR is replaced whole, which takes "B=2" along with it.
const SetCase kSetCases[] = {
    {"replace keeps everything around it",
     "; comment\r\n\r\n[Sec]\r\nalpha=1\r\nBeta=2\n#Gamma=3\r\n", "ALPHA", "42",
     "; comment\r\n\r\n[Sec]\r\nALPHA=42\r\nBeta=2\n#Gamma=3\r\n"},
    {"replace a longer value by a shorter one", "A=123456\r\nB=2\r\n", "A", "x", "A=x\r\nB=2\r\n"},
    {"replace an empty value", "A=\r\nB=2\r\n", "A", "xyz", "A=xyz\r\nB=2\r\n"},
    {"set an empty value", "A=1\r\nB=2\r\n", "A", "", "A=\r\nB=2\r\n"},
    {"replace keeps a lone LF line end", "A=1\nB=2\n", "A", "77", "A=77\nB=2\n"},
    {"only the first of two occurrences", "A=1\r\nA=2\r\n", "A", "9", "A=9\r\nA=2\r\n"},
    {"commented occurrence is left, entry appended", "#A=1\r\n", "A", "5", "#A=1\r\nA=5\r\n"},
    {"append to a file with LF line ends", "Alpha=1\n", "Beta", "2", "Alpha=1\nBeta=2\r\n"},
    {"append to an empty file", "", "Key", "v", "\r\nKey=v\r\n"},
    {"a lone CR before a later LF belongs to the value", "A=1\rB=2\nC=3\n", "A", "x", "A=x\nC=3\n"},
    {"the entry found as a tail is the one replaced", "XA=1\r\nA=2\r\n", "A", "0", "XA=0\r\nA=2\r\n"},
};

TEST_F(IniTest, SetStringReplacesOrAppends) {
  for (const SetCase &c : kSetCases) {
    SCOPED_TRACE(c.name);
    Open(c.before);
    INISetString(c.key, c.value);
    EXPECT_EQ(Text(), c.after);
    INICloseFile();
  }
}

TEST_F(IniTest, SetStringWritesTheCallersSpellingCutTo78) {
  Open("mixedCase=1\r\n");
  INISetString("MIXEDcase", "2");
  EXPECT_EQ(Text(), "MIXEDcase=2\r\n");
  std::string longKey(100, 'k');
  INISetString(longKey.c_str(), "v");
  // The key is cut before it is written, so 100 characters leave 78 in the text.
  EXPECT_EQ(Text(), "MIXEDcase=2\r\n" + std::string(78, 'k') + "=v\r\n");
  char value[8];
  // Reading cuts the key in the same way, which lets a caller use the long spelling on both sides.
  EXPECT_EQ(INIGetString(longKey.c_str(), value, "", sizeof value), 1);
  EXPECT_STREQ(value, "v");
}

TEST_F(IniTest, SetStringMayTakeItsValueFromTheStore) {
  Open("A=first\r\nB=second\r\n");
  char *start, *end;
  INIFindStartEnd("B=", &start, &end, BufferSize);
  ASSERT_NE(start, nullptr);
  // The value has no end of its own but runs to the store's terminator, taking the CR LF with it;
  // the append adds another, hence the blank last line. Moving or overwriting the text before the
  // value is taken would spoil it.
  INISetString("C", start + 2);  // "second\r\n" lies inside the store
  EXPECT_EQ(Text(), "A=first\r\nB=second\r\nC=second\r\n\r\n");
}

TEST_F(IniTest, SetNumbersUseTheirFixedFormats) {
  struct Case {
    const char *name;
    bool hex;
    // Wide enough to hold both -5 and 0xDEADBEEF, which does not fit a 32-bit int.
    int64_t value;
    const char *line;
  } const kCases[] = {
      {"positive int", false, 1234, "N=1234\r\n"},
      {"negative int", false, -5, "N=-5\r\n"},
      {"zero int", false, 0, "N=0\r\n"},
      {"hex zero-filled lower case", true, 0xAB, "N=000000ab\r\n"},
      {"hex all digits", true, 0xDEADBEEF, "N=deadbeef\r\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Open("N=old\r\n");
    if (c.hex)
      INISetHexDWord("N", (dword)c.value);
    else
      INISetInt("N", (int)c.value);
    // Hex is written without a prefix, as INIGetHexDWord refuses "0x". The read-back default of 1
    // is no row's value, so a fallback would show.
    EXPECT_EQ(Text(), c.line);
    // Each format reads back through its getter.
    if (c.hex)
      EXPECT_EQ(INIGetHexDWord("N", 1, 0, 0xFFFFFFFF), (dword)c.value);
    else
      EXPECT_EQ(INIGetInt("N", 1, -100000, 100000), (int)c.value);
    INICloseFile();
  }
}

TEST_F(IniTest, SetDoesNothingWithoutStoreOrPointers) {
  INISetString("A", "1");
  INISetInt("A", 1);
  INISetHexDWord("A", 1);
  // Setting a value never creates a store; one has to be opened first.
  EXPECT_EQ(INIBuffer, nullptr);
  EXPECT_EQ(BufferSize, 0u);
  Open("A=1\r\n");
  INISetString(nullptr, "2");
  INISetString("A", nullptr);
  INISetInt(nullptr, 3);
  EXPECT_EQ(Text(), "A=1\r\n");
}

// ---- capacity

TEST_F(IniTest, OpenSizesTheBufferByTheFileLength) {
  // The rows follow (length / 512 + 2) * 512 with whole division: 511 gives 1024, 512 gives 1536
  // and 1024 gives 2048, so at least 512 bytes stay free for changes.
  struct Case {
    size_t length;
    dword capacity;
  } const kCases[] = {{1, 1024}, {510, 1024}, {511, 1024}, {512, 1536}, {1023, 1536}, {1024, 2048}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.length);
    // The closing line feed keeps Open from adding a line end, so the text is exactly as long as
    // the row says.
    Open(std::string(c.length - 1, 'x') + "\n");
    EXPECT_EQ(BufferSize, c.capacity);
    INICloseFile();
  }
  EXPECT_EQ(INIOpenFile("Missing.ini", nullptr), INILOCATION_NewFile);
  EXPECT_EQ(BufferSize, 512u);
  // A missing file gives an empty text, unlike an existing empty file, which gives "\r\n".
  EXPECT_EQ(Text(), "");
}

TEST_F(IniTest, SetGrowsTheCapacityOnceOrDropsTheValue) {
  // Empty store: 512 bytes. Appending needs text + key + "=" + value + 3.
  ASSERT_EQ(INIOpenFile("Missing.ini", nullptr), INILOCATION_NewFile);
  // The sum is 0 + 1 + 1 + 1019 + 3 = 1024, and a need equal to the new capacity is still
  // accepted.
  INISetString("K", std::string(1019, 'a').c_str());  // needs 1024: one step to 1024
  EXPECT_EQ(BufferSize, 1024u);
  EXPECT_EQ(Text(), "K=" + std::string(1019, 'a') + "\r\n");
  // Closing brings the next store back to 512 bytes; the grown one would have room to step
  // further.
  INICloseFile();

  ASSERT_EQ(INIOpenFile("Missing.ini", nullptr), INILOCATION_NewFile);
  INISetString("K", std::string(1020, 'a').c_str());  // needs 1025: beyond one step
  EXPECT_EQ(BufferSize, 512u);
  EXPECT_EQ(Text(), "");
  INICloseFile();

  // Replacing needs the new text length + 2.
  Open("K=1\r\n");  // capacity 1024, text 5
  INISetString("K", std::string(1020, 'b').c_str());  // new text 1024 + 2: grows to 2048
  // Steps here land on the next multiple of 1024: 512 to 1024, 1024 to 2048, 2048 to 3072. The
  // last value needs 5006, more than the 4096 of one further step, so the old text and capacity
  // stay.
  EXPECT_EQ(BufferSize, 2048u);
  EXPECT_EQ(Text(), "K=" + std::string(1020, 'b') + "\r\n");
  INISetString("K", std::string(3000, 'c').c_str());  // needs 3006: one step to 3072
  EXPECT_EQ(BufferSize, 3072u);
  INISetString("K", std::string(5000, 'd').c_str());  // beyond one step: dropped
  EXPECT_EQ(BufferSize, 3072u);
  EXPECT_EQ(Text(), "K=" + std::string(3000, 'c') + "\r\n");
}

TEST_F(IniTest, FailedAllocationLeavesTheEntryUnchanged) {
  Open("K=1\r\n");
  // Armed after Open, so that the failing allocation is the one made by the setter.
  ASSERT_TRUE(SimSetFault("memalloc:1"));
  INISetString("K", "2");  // replacing always builds a new buffer
  EXPECT_EQ(Text(), "K=1\r\n");
  ASSERT_TRUE(SimSetFault("memalloc:1"));
  // Needs 5 + 1 + 1 + 2000 + 3 = 2010 bytes, which one step to 2048 would cover, so only the
  // failed allocation keeps the entry out.
  INISetString("L", std::string(2000, 'x').c_str());  // appending with growth
  EXPECT_EQ(Text(), "K=1\r\n");
  SimClearFaults();
  // The failures must leave the store usable, not just unchanged.
  INISetString("K", "3");
  EXPECT_EQ(Text(), "K=3\r\n");
}

// ---- round trips: what is not set is written back exactly

const char *const kRoundTripTexts[] = {
    "; Morvantide settings\r\n\r\n[General]\r\nInfoKey=0x10017\r\nLanguage=de\r\n",
    "mixed=1\nline=2\r\nends=3\n\n\r\n#comment=4\r\n",
    "  indented = value with blanks  \r\nUnknown_Key=\xC3\xA4\xE4\r\n",
    "no line end at all=1\r\n",
    "\r\n\r\n\r\n",
};

TEST_F(IniTest, SaveWritesUntouchedTextBackUnchanged) {
  // Each text ends in a line feed; without one, Open would add a line end and the saved file would
  // differ.
  for (const char *text : kRoundTripTexts) {
    SCOPED_TRACE(text);
    Open(text);
    EXPECT_EQ(INISaveFile("Test.ini", INILOCATION_AtSettingsDir, nullptr), 1);
    EXPECT_EQ(box.ReadFile(kSettingsFile), text);
    INICloseFile();
  }
}

TEST_F(IniTest, SettingAValueToItselfChangesNoByte) {
  const std::string text = "; head\r\nAlpha=1\nBeta=two words \r\n#Alpha=3\r\n[x]\r\n";
  Open(text);
  INISetString("Alpha", "1");
  // The trailing blank is part of the value; leaving it out would shorten the line.
  INISetString("Beta", "two words ");
  INISetInt("Alpha", 1);
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(INISaveFile("Test.ini", INILOCATION_AtSettingsDir, nullptr), 1);
  EXPECT_EQ(box.ReadFile(kSettingsFile), text);
}

TEST_F(IniTest, OpenAppendsALineEndToTheLastLine) {
  struct Case {
    const char *name;
    // A std::string with an explicit length, because two of the rows hold a NUL byte that would
    // end a plain C string.
    std::string file;
    std::string text;
  } const kCases[] = {
      {"no line end", "A=1", "A=1\r\n"},
      {"ends in LF", "A=1\n", "A=1\n"},
      {"ends in CR", "A=1\r", "A=1\r"},
      {"empty file", "", "\r\n"},
      {"only a NUL byte", std::string(1, '\0'), "\r\n"},
      {"text ends at the first NUL", std::string("A=1\0B=2\r\n", 9), "A=1\r\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Open(c.file);
    EXPECT_EQ(Text(), c.text);
    INICloseFile();
  }
}

}  // namespace
