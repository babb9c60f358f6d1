// Character-aware string helpers, case folding, search and replace, and the
// file-name cleaning by character classes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "lib/text/text.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"
#include "tests/text/texttest.h"

namespace {

using StringsTest = TextHeapTest;

// A text in a buffer with room, the bytes behind it poisoned.
std::vector<char> Roomy(const std::string &bytes, size_t room = 64) {
  // The buffer holds the text, its zero and then room bytes of 0x7E, so "abcd" with the default
  // room takes 4 + 1 + 64 = 69 bytes. Editing in place may use that room for growth; the tests
  // then look at the last byte, which a result that fits never reaches.
  std::vector<char> v(bytes.size() + 1 + room, '\x7E');
  // The extra byte is the terminator that c_str() guarantees. Copying by size rather than by
  // strcpy also keeps zeros inside the text.
  memcpy(v.data(), bytes.c_str(), bytes.size() + 1);
  return v;
}

// Two bytes but one character, so character position 1 behind it is byte offset 2. A helper
// counting bytes would split the letter.
const char kAe[] = "\xC3\x84";  // A with diaeresis in UTF-8

// The length of a selector depends on its first byte: 0x05 stands alone, 0x1F takes one more byte
// and 0x10 two more. A terminator cuts this short, so 0x10 followed by "A" skips 2 bytes and not
// 3.
TEST_F(StringsTest, SelectorIsSkipped) {
  struct C {
    // A std::string with an explicit length, because some rows hold a zero byte that a plain
    // literal would end at.
    std::string in;
    size_t skip;
  } const kCases[] = {
      {"abc", 0}, {"", 0}, {"\x05" "abc", 1}, {"\x1F\x01" "ab", 2}, {"\x15" "a", 1}, {"\x14" "a", 1},
      {"\x1F", 1}, {"\x10" "A", 2}, {"\x10" "AB", 3},
      // A C string ends at its first zero, also the one of 0x10 0x00 n (whose
      // text the conversions read with their buffer's size): the pointer
      // stops at that terminator and nothing behind it is read.
      {"\x10", 1}, {std::string("\x10\x00", 2), 1}, {std::string("\x10\x00\x02" "ab", 5), 1},
  };
  for (const C &c : kCases) {
    SCOPED_TRACE(c.in);
    // The buffer ends right at the final zero, so a skip that trusts the selector's nominal length
    // would read outside it.
    std::vector<char> t = Exact(c.in);
    EXPECT_EQ(SkipCharTableBytes(t.data()) - t.data(), (ptrdiff_t)c.skip);
  }
  EXPECT_EQ(SkipCharTableBytes(nullptr), nullptr);
}

// Length and position must agree on what a character is: a complete UTF-8 sequence counts once,
// and a byte that forms no valid sequence counts once by itself. In the euro and emoji row the
// characters take 3, 4 and 1 bytes, so there are 3 of them and position 2 lies at offset 7.
TEST_F(StringsTest, CharactersAreCountedAndFound) {
  struct C {
    const char *name;
    std::string in;
    int length;
    // Counted from zero and behind the selector: with one selector byte and a two-byte letter,
    // position 1 is offset 3. Values outside the text are clamped to its start or its terminator.
    int n;
    size_t offset;  // of GetUCPos(in, n)
  } const kCases[] = {
      {"ASCII", "abc", 3, 1, 1},
      {"two-byte letters", "\xC3\xA4\xC3\xB6x", 3, 2, 4},
      {"euro and emoji", "\xE2\x82\xAC\xF0\x9F\x98\x80!", 3, 2, 7},
      {"lone bytes count one each", "\xE9\xC3(", 3, 2, 2},
      {"selector is not counted", "\x05\xC3\xA4" "b", 2, 1, 3},
      {"beyond the end gives the terminator", "ab", 2, 9, 2},
      {"negative position is the start", "ab", 2, -3, 0},
      {"text ending inside a sequence", "a\xE2\x82", 3, 3, 3},
      {"empty", "", 0, 0, 0},
  };
  for (const C &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> t = Exact(c.in);
    EXPECT_EQ(strlenUC(t.data()), c.length);
    EXPECT_EQ(GetUCPos(t.data(), c.n) - t.data(), (ptrdiff_t)c.offset);
  }
  EXPECT_EQ(strlenUC(nullptr), 0);
  EXPECT_EQ(GetUCPos(nullptr, 1), nullptr);
}

// Both functions edit the caller's buffer and take no size, so the caller must supply the room for
// an insertion. Position 0 lies behind a selector, which therefore stays the first byte whatever
// is inserted or deleted.
TEST_F(StringsTest, InsertAtAndDeleteAtWorkInCharacters) {
  struct C {
    const char *name;
    std::string in;
    int pos;
    const char *insertion;  // null: delete count characters
    // Characters, not bytes: deleting 1 at the euro sign removes three bytes. Zero or less deletes
    // nothing, and a count past the end stops at the terminator.
    int count;
    std::string out;
  } const kCases[] = {
      {"insert in the middle", "abcd", 2, "XY", 0, "abXYcd"},
      {"insert behind a UTF-8 letter", std::string(kAe) + "b", 1, "-", 0, std::string(kAe) + "-b"},
      {"insert at a negative position", "ab", -5, ">", 0, ">ab"},
      {"insert beyond the end appends", "ab", 10, "!", 0, "ab!"},
      {"insert after the selector", "\x05" "ab", 0, "<", 0, "\x05<ab"},
      {"insert nothing", "ab", 1, "", 0, "ab"},
      {"delete two", "abcdef", 1, nullptr, 2, "adef"},
      {"delete a UTF-8 letter", "a\xE2\x82\xAC" "b", 1, nullptr, 1, "ab"},
      {"delete more than remain", "abcd", 2, nullptr, 5, "ab"},
      {"delete at a negative position", "abc", -1, nullptr, 1, "bc"},
      {"delete beyond the end", "abc", 3, nullptr, 1, "abc"},
      {"delete nothing", "abc", 1, nullptr, 0, "abc"},
      {"delete a negative count", "abc", 1, nullptr, -2, "abc"},
      {"delete from an empty text", "", 0, nullptr, 3, ""},
      {"delete keeps the selector", "\x05" "abc", 0, nullptr, 1, "\x05" "bc"},
  };
  for (const C &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> t = Roomy(c.in);
    // The null pointer picks the operation, so the row with an empty insertion still goes through
    // InsertAt and proves that it changes nothing.
    if (c.insertion) {
      InsertAt(t.data(), c.pos, c.insertion);
    } else {
      DeleteAt(t.data(), c.pos, c.count);
    }
    EXPECT_EQ(std::string(t.data()), c.out);
    EXPECT_EQ(t.back(), '\x7E') << "wrote behind the result";
  }
  // Null texts have to be tolerated by both calls; a null insertion, further down, must leave the
  // text as it was.
  InsertAt(nullptr, 0, "x");
  DeleteAt(nullptr, 0, 1);
  char t[] = "ab";
  InsertAt(t, 0, nullptr);
  EXPECT_STREQ(t, "ab");
}

// The same letter is treated differently by its form: THORN changes as the UTF-8 pair C3 9E but
// stays as the single byte DE. A C3 with no continuation byte is taken as a one-byte letter, which
// is why "A\xC3" ends in E3, 0x20 higher.
TEST_F(StringsTest, LowerCaseKnowsLatin1InBothForms) {
  struct C {
    const char *name;
    std::string in, out;
  } const kCases[] = {
      {"ASCII", "Hello WORLD 42", "hello world 42"},
      {"UTF-8 A diaeresis", "\xC3\x84rger", "\xC3\xA4rger"},
      {"UTF-8 THORN", "\xC3\x9E", "\xC3\xBE"},
      {"UTF-8 multiplication sign stays", "\xC3\x97", "\xC3\x97"},
      {"UTF-8 outside Latin-1 stays", "\xC4\x9E\xD0\x90", "\xC4\x9E\xD0\x90"},
      {"byte A diaeresis", "\xC4", "\xE4"},
      {"byte THORN stays", "\xDE", "\xDE"},
      {"byte multiplication sign stays", "\xD7", "\xD7"},
      {"lower case stays", "\xE4" "abc", "\xE4" "abc"},
      {"selector stays", "\x05" "AB", "\x05" "ab"},
      {"text ending inside a sequence", "A\xC3", "a\xE3"},
  };
  for (const C &c : kCases) {
    SCOPED_TRACE(c.name);
    // No spare room is needed, since folding replaces bytes one for one and the length stays the
    // same in both forms.
    std::vector<char> t = Exact(c.in);
    LowerCase(t.data());
    EXPECT_EQ(std::string(t.data()), c.out);
  }
  LowerCase(nullptr);
}

// The result points into the haystack, and its offset includes a skipped selector: "BC" in 0x05
// "abc" is found at 2. After a partial match the search has to resume one byte further on, or
// "aab" in "aaab" would be missed.
TEST_F(StringsTest, StricstrIgnoresAsciiCase) {
  struct C {
    const char *name;
    std::string haystack, needle;
    int at;  // -1: null
  } const kCases[] = {
      {"Hello World / WORLD", "Hello World", "WORLD", 6},
      {"empty needle", "abc", "", -1},
      {"no match", "abc", "abd", -1},
      {"needle longer than haystack", "ab", "abc", -1},
      {"first of two", "xAbyab", "ab", 1},
      {"overlapping start", "aaab", "aab", 1},
      {"Latin-1 is compared as bytes", "\xC4" "x", "\xE4" "x", -1},
      {"haystack selector is skipped", "\x05" "abc", "BC", 2},
      {"needle selector is skipped", "abc", "\x05" "b", 1},
  };
  for (const C &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> h = Exact(c.haystack), n = Exact(c.needle);
    char *r = stricstr(h.data(), n.data());
    // Null is mapped to -1, because 0 is a valid offset for a match at the very start.
    EXPECT_EQ(r ? r - h.data() : -1, c.at);
  }
  EXPECT_EQ(stricstr(nullptr, "a"), nullptr);
  EXPECT_EQ(stricstr("a", nullptr), nullptr);
}

// The search goes on behind each inserted replacement, so "a" to "aa" turns "aaa" into six letters
// and ends. The result tells whether something was replaced, not how often: three replacements in
// "banana" still give 1.
TEST_F(StringsTest, StrReplaceReplacesEveryOccurrenceOnce) {
  struct C {
    const char *name;
    std::string text, search, replacement, out;
    int result;
  } const kCases[] = {
      {"growing", "banana", "a", "xyz", "bxyznxyznxyz", 1},
      {"shrinking to nothing", "banana", "an", "", "ba", 1},
      {"same length", "banana", "an", "AN", "bANANa", 1},
      {"replacement holds the search", "aaa", "a", "aa", "aaaaaa", 1},
      {"non-overlapping", "aaaa", "aa", "b", "bb", 1},
      {"no occurrence", "banana", "x", "y", "banana", 0},
      {"empty search", "banana", "", "y", "banana", 0},
      {"empty text", "", "a", "b", "", 0},
      {"selector stays", "\x05" "ab", "a", "xx", "\x05" "xxb", 1},
  };
  for (const C &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> t = Roomy(c.text);
    EXPECT_EQ(StrReplace(t.data(), c.search.c_str(), c.replacement.c_str()), c.result);
    EXPECT_EQ(std::string(t.data()), c.out);
    EXPECT_EQ(t.back(), '\x7E');
  }
  EXPECT_EQ(StrReplace(nullptr, "a", "b"), 0);
  // The 32 bytes would hold the 13 that "bxyznxyznxyz" needs with its terminator, so the 0 below
  // comes from the injected fault and not from a lack of space.
  char t[32] = "banana";
  ASSERT_TRUE(SimSetFault("memalloc:1"));
  // A failed allocation must be reported as 0 before the text is touched; a half-replaced "banana"
  // would be caught by the comparison below.
  EXPECT_EQ(StrReplace(t, "a", "xyz"), 0);
  SimClearFaults();
  EXPECT_STREQ(t, "banana");
}

// Case matters here, unlike in stricstr. An empty suffix gives 0 even for an empty text, while a
// suffix equal to the whole text gives 1.
TEST_F(StringsTest, StringEndsWithComparesBytes) {
  struct C {
    const char *text, *suffix;
    int result;
  } const kCases[] = {
      {"Film.rec", ".rec", 1}, {"Film.rec", ".REC", 0}, {"rec", "Film.rec", 0},
      {"Film.rec", "", 0},     {"", "", 0},             {"Film.rec", "Film.rec", 1},
  };
  for (const C &c : kCases) {
    SCOPED_TRACE(std::string(c.text) + "|" + c.suffix);
    EXPECT_EQ(StringEndsWith(c.text, c.suffix), c.result);
  }
  EXPECT_EQ(StringEndsWith(nullptr, "a"), 0);
  EXPECT_EQ(StringEndsWith("a", nullptr), 0);
}

TEST_F(StringsTest, LegalCharactersByClass) {
  struct C {
    std::string c;
    // A bit mask: 1 rejects control characters except the line breaks, 2 the line breaks 0x0A and
    // 0x8A, 4 the characters such as / and : that the rows list, 8 everything outside printable
    // ASCII. One rejecting class is enough, and 0 rejects nothing.
    int classes;
    int legal;
  } const kCases[] = {
      {"a", 15, 1},         {"\x01", 1, 0},       {"\n", 1, 1},       {"\n", 2, 0},
      {"\x8A", 1, 1},       {"\x8A", 2, 0},       {"\x7F", 1, 0},     {"\x80", 1, 1},
      {"\x85", 1, 0},       {"\x91", 1, 1},       {"\x92", 1, 1},     {"\x9F", 1, 0},
      {"\xC2\x85", 1, 1},   {"/", 4, 0},          {":", 4, 0},        {"?", 4, 0},
      {"\"", 4, 0},         {"*", 4, 0},          {"<", 4, 0},        {">", 4, 0},
      {"\\", 4, 0},         {"|", 4, 0},          {"/", 3, 1},        {"-", 4, 1},
      {"\xC3\xA9", 8, 0},   {"~", 8, 1},          {" ", 8, 1},        {"\x7F", 8, 0},
      {"\x01", 0, 1},
  };
  for (const C &c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.c) + " classes " + std::to_string(c.classes));
    // The function gets a pointer to the character and may look at following bytes: C2 85 is legal
    // in class 1 as a sequence, the lone byte 85 is not.
    std::vector<char> t = Exact(c.c);
    EXPECT_EQ(isLegalChar(t.data(), c.classes), c.legal);
  }
  EXPECT_EQ(isLegalChar(nullptr, 1), 0);
}

// The source must be shorter than the destination, or the result is empty instead of cut.
// Separately, copying stops once 126 bytes are written, but a sequence begun before that is
// finished: 125 letters and a euro sign give 128 bytes, and the "yy" behind them is dropped.
TEST_F(StringsTest, ValidFileNameDropsIllegalCharacters) {
  struct C {
    const char *name;
    std::string in;
    int classes;
    size_t size;
    std::string out;
  } const kCases[] = {
      {"class 4", "a\"b*c/d:e<f>g?h\\i|j", 4, 128, "abcdefghij"},
      {"class 8", "Caf\xC3\xA9 \xE2\x82\xAC!", 8, 128, "Caf !"},
      {"class 1 keeps UTF-8", "a\x01" "b\xC2\x85" "c\x85", 1, 128, "ab\xC2\x85" "c"},
      {"class 3 drops line breaks", "a\nb\x8A" "c", 3, 128, "abc"},
      {"no classes copy", "a/b", 0, 128, "a/b"},
      {"not shorter than the destination", "abcd", 4, 4, ""},
      {"just shorter", "abc", 4, 4, "abc"},
      {"empty", "", 4, 16, ""},
      {"stops at 126 bytes", std::string(200, 'x'), 4, 512, std::string(126, 'x')},
      {"stops after a sequence crossing 126", std::string(125, 'x') + "\xE2\x82\xAC" "yy", 4, 512,
       std::string(125, 'x') + "\xE2\x82\xAC"},
      {"truncated sequence: lone bytes, C1 byte dropped", "ab\xE2\x82", 1, 16, "ab\xE2"},
      {"truncated sequence, class 8", "ab\xE2\x82", 8, 16, "ab"},
  };
  for (const C &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> src = Exact(c.in);
    // Filled with 0x7E, so the terminator the comparison relies on must have been written by the
    // call.
    std::vector<char> dst(c.size, '\x7E');
    EXPECT_EQ(ValidFileName(src.data(), c.classes, dst.data(), dst.size()), dst.data());
    EXPECT_EQ(std::string(dst.data()), c.out);

    std::vector<char> inPlace = Exact(c.in);
    if (c.size >= 512 || c.in.size() < 512) {
      MakeValidFileName(inPlace.data(), c.classes);
      // The in-place call knows no destination size. For "abcd" with size 4 the expected empty
      // text follows from that size alone, so such a row is not compared here.
      if (c.size > c.in.size()) {
        EXPECT_EQ(std::string(inPlace.data()), c.out);
      }
    }
  }
  char small[4] = "abc";
  // A null source still yields a valid, empty name, so the old "abc" must be gone. With a null
  // destination the call returns null.
  EXPECT_EQ(ValidFileName(nullptr, 4, small, sizeof small), small);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(ValidFileName("a", 4, nullptr, 8), nullptr);
  std::vector<char> huge = Exact(std::string(600, 'a'));
  MakeValidFileName(huge.data(), 4);
  EXPECT_STREQ(huge.data(), "") << "512 bytes or more become empty";
  MakeValidFileName(nullptr, 4);
}

// A file name for a UTF-8 firmware: its first byte is never a table selector.
TEST_F(StringsTest, FileNameToUTF8ReadsNoSelector) {
  struct C {
    const char *name;
    std::string in;
    // Bytes including the terminator. "ab" and a two-byte letter need 2 + 2 + 1 = 5, so with 4 the
    // letter is left out whole and the result is 0.
    size_t size;
    std::string out;
    int result;
  } const kCases[] = {
      {"ASCII unchanged", "Film.rec", 64, "Film.rec", 1},
      {"8-bit letters are ISO 8859-9", "Caf\xE9 \xD0.rec", 64, "Caf\xC3\xA9 \xC4\x9E.rec", 1},
      {"UTF-8 passes", "Caf\xC3\xA9.rec", 64, "Caf\xC3\xA9.rec", 1},
      // leading bytes that a broadcast text would read as selectors
      {"0x14 is no two-byte selector", "\x14" "AB.rec", 64, "AB.rec", 1},
      {"0x1F takes no second byte", "\x1F" "Z.rec", 64, "Z.rec", 1},
      {"0x10 takes no table number", "\x10\x05" "Film.rec", 64, "Film.rec", 1},
      {"0x03 selects no table", "\x03\xA4" "b.rec", 64, "\xC2\xA4" "b.rec", 1},
      {"0x15 is no UTF-8 marker", "\x15\xE9.rec", 64, "\xC3\xA9.rec", 1},
      // control bytes anywhere are dropped, as the 8-bit cleaning drops them
      {"control bytes inside", "A\tB\x1b" "C\x7F.rec", 64, "ABC.rec", 1},
      {"lone C1 control dropped, 0x8A kept", "a\x85" "b\x8A.rec", 64, "ab\xC2\x8A.rec", 1},
      {"only control bytes", "\x01\x02", 64, "", 1},
      // the destination bounds the result, whole characters only
      {"cut before a character that does not fit", "ab\xE9", 4, "ab", 0},
      {"exact fit", "ab\xE9", 5, "ab\xC3\xA9", 1},
  };
  for (const C &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> src = Exact(c.in);
    std::vector<char> dst(c.size, '\x7E');
    EXPECT_EQ(FileNameToUTF8(src.data(), dst.data(), dst.size()), c.result);
    // The length is bounded by strnlen, so a missing terminator shows up as a wrong text and not
    // as a read past the buffer.
    EXPECT_EQ(std::string(dst.data(), strnlen(dst.data(), dst.size())), c.out);
  }
  char out[4] = "xyz";
  // Refused arguments leave the destination alone, as "xyz" at the end shows; ValidFileName
  // differs here and empties it for a null source.
  EXPECT_EQ(FileNameToUTF8(nullptr, out, sizeof out), 0);
  EXPECT_EQ(FileNameToUTF8("a", nullptr, 4), 0);
  EXPECT_EQ(FileNameToUTF8("a", out, 0), 0);
  EXPECT_STREQ(out, "xyz");
}

}  // namespace
