// Broadcast texts to UTF-8 (selectors, tables, ISO/IEC 6937 composition, the
// two-byte Big5/UCS-2 form), UTF-8 back to Latin-1, and the UTF-8 primitives.
// Inputs live in heap buffers of their exact size, so a read past a text's end
// is caught by the address sanitizer.
#include <gtest/gtest.h>
#include <iconv.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/text/text.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"
#include "tests/text/texttest.h"

namespace {

using TextTest = TextHeapTest;

// StrToUTF8 into a destination of exactly 3 bytes per source byte plus 1,
// from the text with its terminator and again from its bytes alone in a
// buffer of exactly their size: both give the same result (but for a
// two-byte text of odd length, whose last unit the terminator completes).
int ToUTF8(const std::string &bytes, uint8_t table, std::string *out) {
  std::vector<char> src = Exact(bytes);
  std::vector<char> dst(3 * bytes.size() + 1, '\x7F');
  int r = StrToUTF8(src.data(), src.size(), dst.data(), dst.size(), table);
  *out = std::string(dst.data(), strnlen(dst.data(), dst.size()));
  EXPECT_LT(out->size(), dst.size()) << "no terminator";
  bool oddTwoByte = !bytes.empty() && bytes[0] == '\x14' && bytes.size() % 2 == 0;
  if (!bytes.empty() && !oddTwoByte) {
    std::unique_ptr<char[]> bare(new char[bytes.size()]);
    memcpy(bare.get(), bytes.data(), bytes.size());
    std::vector<char> dst2(dst.size(), '\x7F');
    EXPECT_EQ(StrToUTF8(bare.get(), bytes.size(), dst2.data(), dst2.size(), table), r)
        << "without a terminator";
    EXPECT_EQ(std::string(dst2.data(), strnlen(dst2.data(), dst2.size())), *out)
        << "without a terminator";
  }
  return r;
}

struct Case {
  const char *name;
  std::string in;
  uint8_t table;
  std::string out;
  int result;
};

const Case kConversions[] = {
    // selectors
    {"selector 0x05 is 8859-9", "\x05\xD0", 0, "\xC4\x9E", 1},
    {"no selector: default 6937", "\xD0", 0, "\xE2\x80\x94", 1},
    {"no selector: default 8859-9", "\xD0", 9, "\xC4\x9E", 1},
    {"selector 0x01 is 8859-5", "\x01\xB0", 9, "\xD0\x90", 1},
    {"selector 0x0B is 8859-15", "\x0B\xA4", 0, "\xE2\x82\xAC", 1},
    {"three-byte selector 8859-2", std::string("\x10\x00\x02\xA1", 4), 0, "\xC4\x84", 1},
    {"three-byte selector 12 is 6937 without composition", std::string("\x10\x00\x0C\xC2" "e", 5), 0,
     "\xCC\x81" "e", 1},
    {"selector 0x08 is 6937 without composition", "\x08\xC2" "e", 0, "\xCC\x81" "e", 1},
    {"reserved 0x0C uses the default", "\x0C\xE9", 1, "\xC3\xA9", 1},
    {"0x11 uses the default", "\x11\xE9", 1, "\xC3\xA9", 1},
    {"0x1F skips two bytes", "\x1F\x01\xE9", 1, "\xC3\xA9", 1},
    {"0x1E reserved", "\x1E\xE9", 1, "\xC3\xA9", 1},
    {"0x15 returns the UTF-8 rest", "\x15" "caf\xC3\xA9", 9, "caf\xC3\xA9", 1},
    {"0x15 alone", "\x15", 9, "", 1},
    {"empty text", "", 9, "", 1},
    // contents
    {"ASCII is no conversion", "Hello", 9, "Hello", 0},
    {"UTF-8 passes and is no conversion", "caf\xC3\xA9", 0, "caf\xC3\xA9", 0},
    {"mixed UTF-8 and table byte", "\xC3\xA9\xE9", 1, "\xC3\xA9\xC3\xA9", 1},
    {"0x80-0x9F are their own code points", "a\x8A" "b", 9, "a\xC2\x8A" "b", 1},
    {"unassigned entry ends the text", "ab\xA5" "cd", 3, "ab", 1},
    {"8859-7 first edition has no euro", "\x03\xA4x", 0, "", 1},
    {"8859-7 alpha", "\x03\xE1", 0, "\xCE\xB1", 1},
    {"6937 euro", "\xA4", 0, "\xE2\x82\xAC", 1},
    // ISO/IEC 6937 composition (table 0 only)
    {"acute e composes", "\xC2" "e", 0, "\xC3\xA9", 1},
    {"diaeresis y composes", "\xC8y", 0, "\xC3\xBF", 1},
    {"cedilla C composes", "\xCB" "C!", 0, "\xC3\x87!", 1},
    {"macron a is dropped", "x\xC5" "ay", 0, "xy", 1},
    {"mark before a blank is dropped with it", "\xC2 z", 0, "z", 1},
    {"mark as the last byte is dropped", "ab\xC2", 0, "ab", 1},
    {"mark bytes with table 9 are letters", "\xC2" "e", 9, "\xC3\x82" "e", 1},
    // two-byte texts
    {"Big5 and UCS-2", std::string("\x14\xA4\x40\x00\x41\x00\x00", 7), 9, "\xE4\xB8\x80" "A", 1},
    {"unknown Big5 code is a star", std::string("\x14\xA3\xE1\x00\x00", 5), 9, "*", 1},
    {"disputed Big5 code", std::string("\x14\xA1\x5A\x00\x00", 5), 9, "\xEF\xBF\xBD", 1},
    {"lead 0xC8 is UCS-2", std::string("\x14\xC8\x40\x00\x00", 5), 9, "\xEC\xA1\x80", 1},
    {"Big5 trail outside the ranges is UCS-2", std::string("\x14\xA4\x80\x00\x00", 5), 9,
     "\xEA\x92\x80", 1},
    // texts that end early
    {"ends inside the three-byte selector", std::string("\x10\x00", 2), 0, "", 0},
    {"ends after 0x1F", "\x1F", 0, "", 0},
    {"ends inside a two-byte sequence", "ab\xC3", 9, "ab\xC3\x83", 1},
    {"ends inside a three-byte sequence", "\xE2\x82", 9, "\xC3\xA2\xC2\x82", 1},
    {"ends inside a four-byte sequence", "\xF0\x9F\x98", 1, "\xC3\xB0\xC2\x9F\xC2\x98", 1},
    {"two-byte text ending after the selector", std::string("\x14\x00", 2), 9, "", 1},
    // texts that end at their buffer, not at a terminator of their own
    {"three-byte selector alone", "\x10", 0, "", 0},
    {"two-byte text of odd length", std::string("\x14\x00\x41\x42", 4), 9, "A\xE4\x88\x80", 1},
    {"two-byte text without its 0x0000 unit", std::string("\x14\x00\x41", 3), 9, "A", 1},
    {"UTF-8 text ending inside a sequence", "\x15" "a\xE2\x82", 9, "a\xE2\x82", 1},
    {"diacritical mark as the last byte of the buffer", "x\xC2", 0, "x", 1},
};

TEST_F(TextTest, StrToUTF8ConvertsByTheSelectorTable) {
  for (const Case &c : kConversions) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(ToUTF8(c.in, c.table, &out), c.result);
    EXPECT_EQ(out, c.out);
  }
}

// Every Big5 code of the table converts to its own code point, and codes
// between and beyond its entries stay unknown (the table's order, which the
// lookup relies on, is checked with the tables).
TEST_F(TextTest, EveryBig5CodeOfTheTableIsFound) {
  auto convert = [](unsigned code) {
    const char in[4] = {'\x14', (char)(code >> 8), (char)(code & 0xFF), 0};
    std::string out;
    ToUTF8(std::string(in, 4), 9, &out);
    return out;
  };
  int checked = 0;
  for (int i = 0; i < BIG5_TRANSLATION_PAIRS; i++) {
    const unsigned code = Big5Translation[i][0], hi = code >> 8, lo = code & 0xFF;
    const bool big5 = ((hi >= 0xA1 && hi <= 0xC7) || (hi >= 0xC9 && hi <= 0xF9)) &&
                      ((lo >= 0x40 && lo <= 0x7E) || (lo >= 0xA1 && lo <= 0xFE));
    if (!big5) continue;
    char want[4];
    uint8_t len = 0;
    UTF32ToUTF8(Big5Translation[i][1], want, &len);
    ASSERT_EQ(convert(code), std::string(want, len)) << std::hex << code;
    checked++;
  }
  EXPECT_GT(checked, BIG5_TRANSLATION_PAIRS / 2);
  // Big5 codes beyond the last entry and in the gaps between two are unknown.
  ASSERT_LT(Big5Translation[BIG5_TRANSLATION_PAIRS - 1][0], 0xF9FE);
  EXPECT_EQ(convert(0xF9FE), "*");
  int gaps = 0;
  for (int i = 0; i + 1 < BIG5_TRANSLATION_PAIRS; i++) {
    const unsigned code = Big5Translation[i][0] + 1u, lo = code & 0xFF;
    if (code == Big5Translation[i + 1][0] || !((lo >= 0x40 && lo <= 0x7E) || (lo >= 0xA1 && lo <= 0xFE)))
      continue;
    EXPECT_EQ(convert(code), "*") << std::hex << code;
    gaps++;
  }
  EXPECT_GT(gaps, 0);
}

TEST_F(TextTest, StrMkUTF8ConvertsInPlaceAsStrToUTF8Does) {
  for (const Case &c : kConversions) {
    SCOPED_TRACE(c.name);
    std::vector<char> text(c.in.begin(), c.in.end());
    text.resize(3 * c.in.size() + 4, 0);  // room for the result, zero-padded like a header field
    EXPECT_EQ(StrMkUTF8(text.data(), text.size(), c.table), 1);
    EXPECT_EQ(std::string(text.data()), c.out);
  }
}

// Results that do not fit their buffer are cut after a whole character, the
// terminator always inside; not one byte behind the buffer is touched.
TEST_F(TextTest, ConversionsStayInsideTheirBuffers) {
  struct B {
    const char *name;
    std::string in;
    uint8_t table;
    size_t size;  // destination (StrToUTF8) or the text's own buffer (StrMkUTF8)
    std::string out;
  } const kCases[] = {
      {"8-bit letters grow", "\xE9\xE9\xE9\xE9", 9, 6, "\xC3\xA9\xC3\xA9"},
      {"three-byte character that does not fit", "ab\xA4", 0, 4, "ab"},
      {"room for the terminator only", "abc", 9, 1, ""},
      {"UTF-8 rest is cut between characters", "\x15" "\xC3\xA9\xC3\xA9", 9, 4, "\xC3\xA9"},
      {"two-byte text cut between characters", std::string("\x14\xA4\x40\x00\x41\x00\x00", 7), 9,
       4, "\xE4\xB8\x80"},
      {"exact fit", "\xE9", 9, 3, "\xC3\xA9"},
  };
  for (const B &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> src = Exact(c.in);
    std::unique_ptr<char[]> dst(new char[c.size]);
    memset(dst.get(), 0x7F, c.size);
    StrToUTF8(src.data(), src.size(), dst.get(), c.size, c.table);
    EXPECT_EQ(std::string(dst.get(), strnlen(dst.get(), c.size)), c.out);
    EXPECT_LT(strnlen(dst.get(), c.size), c.size) << "no terminator";

    // In place: the text fills a buffer of c.size bytes (cut to it).
    if (c.size >= src.size()) {
      std::unique_ptr<char[]> text(new char[c.size]);
      memset(text.get(), 0, c.size);
      memcpy(text.get(), src.data(), src.size());
      EXPECT_EQ(StrMkUTF8(text.get(), c.size, c.table), 1);
      EXPECT_EQ(std::string(text.get(), strnlen(text.get(), c.size)), c.out);
    }
  }
}

// A two-byte text whose 0x0000 unit is missing ends at the end of its
// buffer, a last odd byte being no unit; bytes behind the buffer are never
// read (each buffer is exactly its size).
TEST_F(TextTest, TwoByteTextsEndAtTheEndOfTheirBuffer) {
  struct T {
    const char *name;
    std::string bytes;  // the whole buffer
    std::string out;
  } const kCases[] = {
      {"even units, no zero unit", std::string("\x14\x00\x41\x00\x42", 5), "AB"},
      {"odd byte at the end", std::string("\x14\x00\x41\x00\x42\x00", 6), "AB"},
      {"zero byte that is no zero unit", std::string("\x14\x00\x41\x00", 4), "A"},
      {"selector alone", "\x14", ""},
  };
  for (const T &c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<char[]> src(new char[c.bytes.size()]);
    memcpy(src.get(), c.bytes.data(), c.bytes.size());
    char out[32];
    EXPECT_EQ(StrToUTF8(src.get(), c.bytes.size(), out, sizeof out, 9), 1);
    EXPECT_EQ(std::string(out), c.out);
    // In place, the result must fit the text's own buffer.
    if (c.out.size() < c.bytes.size()) {
      EXPECT_EQ(StrMkUTF8(src.get(), c.bytes.size(), 9), 1);
      EXPECT_EQ(std::string(src.get()), c.out);
    }
  }
}

TEST_F(TextTest, StrToUTF8AndStrMkUTF8RefuseNullAndReportNoMemory) {
  char out[8];
  memset(out, 'x', sizeof out);
  EXPECT_EQ(StrToUTF8(nullptr, 1, out, sizeof out, 9), 0);
  EXPECT_EQ(StrToUTF8("a", 2, nullptr, 8, 9), 0);
  EXPECT_EQ(StrToUTF8("a", 2, out, 0, 9), 0);
  EXPECT_EQ(out[0], 'x') << "nothing written without room";
  EXPECT_EQ(StrToUTF8("a", 0, out, sizeof out, 9), 1) << "no bytes: an empty text";
  EXPECT_STREQ(out, "");
  EXPECT_EQ(StrMkUTF8(nullptr, 8, 9), 0);
  char text[16] = "caf\xE9";
  EXPECT_EQ(StrMkUTF8(text, 0, 1), 0);
  EXPECT_STREQ(text, "caf\xE9");
  ASSERT_TRUE(SimSetFault("memalloc:1"));
  EXPECT_EQ(StrMkUTF8(text, sizeof text, 1), 0);
  SimClearFaults();
  EXPECT_STREQ(text, "caf\xE9");
  EXPECT_EQ(StrMkUTF8(text, sizeof text, 1), 1);
  EXPECT_STREQ(text, "caf\xC3\xA9");
}

TEST_F(TextTest, DroppedCompositionIsLogged) {
  ASSERT_TRUE(box.WriteFile("/mnt/hd/ProgramFiles/Settings/KWLib.log", ""));
  std::string out;
  ToUTF8("\xC5" "a", 0, &out);
  std::string log = box.ReadFile("/mnt/hd/ProgramFiles/Settings/KWLib.log");
  EXPECT_NE(log.find(" StrToUTF8: ISO6937 diacritical char c5 61 has been ignored\r\n"), std::string::npos)
      << log;
  ToUTF8("\xC2" "e", 0, &out);  // a composed letter is not logged
  EXPECT_EQ(box.ReadFile("/mnt/hd/ProgramFiles/Settings/KWLib.log"), log);
}

// Every byte value in every table, in a text that also ends badly: the output
// stays within 3 bytes per input byte and is valid UTF-8.
TEST_F(TextTest, BinaryGarbageNeverOverrunsAndGivesValidUTF8) {
  std::string garbage;
  for (int i = 0; i < 600; i++) garbage.push_back((char)(1 + (i * 167 + i / 7) % 255));
  garbage += "\xE2\x82";
  for (int table = 0; table <= 17; table++) {
    for (int selector : {-1, 0x01, 0x05, 0x0B, 0x10, 0x14, 0x15, 0x1F}) {
      SCOPED_TRACE(std::to_string(table) + "/" + std::to_string(selector));
      std::string in = garbage;
      if (selector == 0x10) {
        in = std::string("\x10\x00", 2) + (char)table + in;
      } else if (selector >= 0) {
        in = std::string(1, (char)selector) + in;
      }
      if (selector == 0x14) in += std::string("\0\0", 2);
      std::string out;
      ToUTF8(in, (uint8_t)table, &out);
      if (selector == 0x15) continue;  // copied as it stands
      // Byte structure of UTF-8 (overlong forms and surrogates pass through
      // from the input, so the C library's strict decoder is no judge here).
      const unsigned char *p = (const unsigned char *)out.data(), *e = p + out.size();
      while (p < e) {
        int n = *p < 0x80 ? 1 : *p < 0xC0 ? 0 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : *p < 0xF8 ? 4 : 0;
        ASSERT_NE(n, 0) << "stray byte at " << (p - (const unsigned char *)out.data());
        ASSERT_LE(p + n, e) << "sequence cut at the end";
        for (int i = 1; i < n; i++) {
          ASSERT_EQ(p[i] & 0xC0, 0x80);
        }
        p += n;
      }
    }
  }
}

TEST_F(TextTest, GetStringEncodingLooksBehindTheSelector) {
  struct E {
    const char *name;
    std::string in;
    int eight, utf;
  } const kCases[] = {
      {"ASCII", "abc", 0, 0},
      {"lone Latin-1", "caf\xE9", 1, 0},
      {"UTF-8", "caf\xC3\xA9", 0, 1},
      {"both", "\xE9\xC3\xA9", 1, 1},
      {"C1 byte is not 8-bit", "a\x8A", 0, 0},
      {"selector is skipped", "\x05\xE9", 1, 0},
      {"truncated sequence is a lone byte", "\xC3", 1, 0},
      {"empty", "", 0, 0},
  };
  for (const E &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> t = Exact(c.in);
    int eight = -1, utf = -1;
    GetStringEncoding(t.data(), &eight, &utf);
    EXPECT_EQ(eight, c.eight);
    EXPECT_EQ(utf, c.utf);
  }
  int eight = -1;
  GetStringEncoding("\xE9", &eight, nullptr);
  EXPECT_EQ(eight, 1);
  GetStringEncoding(nullptr, &eight, nullptr);
  EXPECT_EQ(eight, 0);
}

TEST_F(TextTest, StrToISOAndStrMkISOMakeLatin1OfPureUTF8) {
  struct I {
    const char *name;
    std::string in, out;
  } const kCases[] = {
      {"e acute", "caf\xC3\xA9", "caf\xE9"},
      {"euro is dropped", "5\xE2\x82\xAC", "5"},
      {"emoji is dropped", "a\xF0\x9F\x98\x80" "b", "ab"},
      {"selector is copied", "\x05" "caf\xC3\xA9", "\x05" "caf\xE9"},
      {"lone 8-bit byte: unchanged", "\xE9\xC3\xA9", "\xE9\xC3\xA9"},
      {"ASCII unchanged", "plain", "plain"},
      {"empty", "", ""},
  };
  for (const I &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> src = Exact(c.in);
    std::vector<char> dst(c.in.size() + 1, '\x7F');
    EXPECT_EQ(StrToISO(src.data(), dst.data()), 1);
    EXPECT_EQ(std::string(dst.data()), c.out);

    char *alloc = (char *)1;
    StrToISOAlloc(src.data(), &alloc);
    ASSERT_NE(alloc, nullptr);
    EXPECT_EQ(std::string(alloc), c.out);
    TAP_MemFree(alloc);

    std::vector<char> text = Exact(c.in);
    EXPECT_EQ(StrMkISO(text.data()), 1);
    EXPECT_EQ(std::string(text.data()), c.out);
  }
  char *alloc = (char *)1;
  StrToISOAlloc(nullptr, &alloc);
  EXPECT_EQ(alloc, nullptr);
  EXPECT_EQ(StrMkISO(nullptr), 0);
  EXPECT_EQ(StrToISO(nullptr, nullptr), 0);
  char text[] = "caf\xC3\xA9";
  ASSERT_TRUE(SimSetFault("memalloc:1"));
  EXPECT_EQ(StrMkISO(text), 0);
  SimClearFaults();
  EXPECT_STREQ(text, "caf\xC3\xA9");
}

TEST_F(TextTest, UTF8SequencesAreRecognisedAndDecoded) {
  struct U {
    const char *name;
    std::string in;
    int valid;
    uint8_t len;
    uint32_t cp;
  } const kCases[] = {
      {"ASCII", "A", 0, 1, 'A'},
      {"two bytes", "\xC3\xA9", 1, 2, 0xE9},
      {"three bytes", "\xE2\x82\xAC", 1, 3, 0x20AC},
      {"four bytes", "\xF0\x9F\x98\x80", 1, 4, 0x1F600},
      {"overlong accepted", "\xC0\x80", 1, 2, 0},
      {"surrogate accepted", "\xED\xA0\x80", 1, 3, 0xD800},
      {"lead 0xF8 is no lead", "\xF8\x88\x80\x80\x80", 0, 1, 0xF8},
      {"lone continuation", "\x80", 0, 1, 0x80},
      {"truncated by the terminator", "\xE2\x82", 0, 1, 0xE2},
      {"bad continuation", "\xC3(", 0, 1, 0xC3},
      {"empty", "", 0, 1, 0},
  };
  for (const U &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> t = Exact(c.in);
    uint8_t len = 0xEE;
    EXPECT_EQ(isUTF8Char(t.data(), &len), c.valid);
    EXPECT_EQ(len, c.len);
    len = 0xEE;
    EXPECT_EQ(UTF8ToUTF32(t.data(), &len), c.cp);
    EXPECT_EQ(len, c.len);
  }
  EXPECT_EQ(isUTF8Char("\xC3\xA9", nullptr), 1);
}

// UTF32ToUTF8 against the C library's encoder over the whole code space.
TEST_F(TextTest, UTF32ToUTF8AgreesWithIconv) {
  iconv_t cd = iconv_open("UTF-8", "UTF-32BE");
  ASSERT_NE(cd, (iconv_t)-1);
  for (uint32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x3000 ? 1 : 97)) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    unsigned char in[4] = {(unsigned char)(cp >> 24), (unsigned char)(cp >> 16), (unsigned char)(cp >> 8),
                           (unsigned char)cp};
    char want[8], *ip = (char *)in, *op = want;
    size_t il = 4, ol = sizeof want;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), (size_t)-1) << cp;
    char got[8] = {0};
    uint8_t len = 0;
    int n = UTF32ToUTF8(cp, got, &len);
    ASSERT_EQ(std::string(got, (size_t)n), std::string(want, (size_t)(op - want))) << std::hex << cp;
    ASSERT_EQ(len, n);
    ASSERT_EQ(UTF32ToUTF8(cp, nullptr, nullptr), n);
    std::vector<char> back = Exact(std::string(got, (size_t)n));
    uint8_t backLen = 0;
    if (cp != 0) {
      ASSERT_EQ(UTF8ToUTF32(back.data(), &backLen), cp);
      ASSERT_EQ(backLen, n);
    }
  }
  iconv_close(cd);
}

TEST_F(TextTest, FirmwareWithItsConversionRoutineKeepsUTF8) {
  // The simulated firmware exports the routine; this binary sees its symbols.
  EXPECT_EQ(isUTFToppy(), 1);
  EXPECT_EQ(isUTFToppy(), 1);
}

}  // namespace
