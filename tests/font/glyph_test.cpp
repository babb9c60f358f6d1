// Glyph lookup over the Unicode range, the cache, string metrics, the marks
// that take no room, and stepping through UTF-8.
#include <string.h>

#include "lib/font/font.h"
#include "sim/host.h"
#include "tests/font/font_fixture.h"

// Keeps the font in two forms, loaded by the library and parsed by ReadUfnt, so lookups and
// metrics are checked against the file and not against the library itself.
class GlyphTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    Install("Calibri_14.ufnt");
    file = ReadUfnt(StandardFontBytes("Calibri_14.ufnt"));
    ASSERT_EQ(FMUC_LoadFontFile("Calibri_14.ufnt", &font), 1);
  }
  FileFont file;
};

TEST_F(GlyphTest, LookupGivesTheFilesGlyphOrNoneAndTheCharacterLength) {
  // One to four UTF-8 bytes; some the font has, some it lacks.
  static const uint32_t kCodePoints[] = {0x20,   'A',    'g',    0x7E,   0xA0,   0xC4,    0xE9,    0x0301,
                                         0x0416, 0x05D0, 0x0E01, 0x20AC, 0x2603, 0x4E2D,  0xFFFD,  0x1D11E,
                                         0x1F600, 0x10FFFD};
  int found = 0, missing = 0;
  for (uint32_t cp : kCodePoints) {
    SCOPED_TRACE(cp);
    // The x behind the character shows that the reported length covers one character and not the
    // rest of the text.
    std::string text = Utf8(cp) + "x";
    byte len = 0xEE;
    tFontDataUC *g = FMUC_GetGlyphData(&font, text.c_str(), &len);
    // The length is checked before the glyph is looked for, as it must also be right for a
    // character the font lacks; otherwise callers could not step over it.
    EXPECT_EQ(len, Utf8(cp).size());
    auto it = file.glyphs.find(cp);
    if (it == file.glyphs.end()) {
      missing++;
      EXPECT_EQ(g, nullptr);
      continue;
    }
    found++;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Unicode, cp);
    EXPECT_EQ(g->Width, it->second.width);
    EXPECT_EQ(g->Height, it->second.height);
    // A glyph without pixels has no bitmap to compare, so its data pointer is left unchecked.
    if (!it->second.bitmap.empty()) {
      ASSERT_NE(g->GlyphData, nullptr);
      EXPECT_EQ(memcmp(g->GlyphData, it->second.bitmap.data(), it->second.bitmap.size()), 0);
    }
  }
  // The table must reach both outcomes, whatever the font holds.
  EXPECT_GT(found, 8);
  EXPECT_GT(missing, 0);
}

TEST_F(GlyphTest, BytesThatNeverHaveGlyphsGiveLengthOne) {
  // Covers control bytes below 0x20 and from 0x80 to 0x9F. Some literals are split because A is a
  // hex digit and would join the escape before it.
  static const char *const kTexts[] = {"\x01" "A", "\x1F", "\n", "\x80", "\x85" "A", "\x9F"};
  for (const char *t : kTexts) {
    SCOPED_TRACE((int)(byte)t[0]);
    byte len = 0;
    EXPECT_EQ(FMUC_GetGlyphData(&font, t, &len), nullptr);
    EXPECT_EQ(len, 1);
  }
  // The length pointer may be null; empty or missing arguments give no glyph.
  EXPECT_EQ(FMUC_GetGlyphData(&font, "", nullptr), nullptr);
  EXPECT_EQ(FMUC_GetGlyphData(&font, nullptr, nullptr), nullptr);
  EXPECT_EQ(FMUC_GetGlyphData(nullptr, "A", nullptr), nullptr);
  // Failed lookups must not use up a place in the cache.
  EXPECT_EQ(font.NrCached, 0);
}

// Six lookups of three characters must leave three entries: B, then U+00E4, then Z.
TEST_F(GlyphTest, EachGlyphIsReadOnceAndCachedInOrderOfFirstUse) {
  static const char *const kTexts[] = {"B", "\xC3\xA4", "B", "Z", "\xC3\xA4", "B"};
  tFontDataUC *first[3] = {};
  for (const char *t : kTexts) {
    SCOPED_TRACE(t);
    tFontDataUC *g = FMUC_GetGlyphData(&font, t, nullptr);
    ASSERT_NE(g, nullptr);
    int slot = g->Unicode == 'B' ? 0 : g->Unicode == 0xE4 ? 1 : 2;
    if (!first[slot]) first[slot] = g;
    // Comparing addresses shows that the glyph was not read again, and that an earlier pointer
    // still holds after further glyphs have been added.
    EXPECT_EQ(g, first[slot]) << "a cached glyph must be returned again";
  }
  EXPECT_EQ(font.NrCached, 3);
  EXPECT_EQ(font.GlyphCache[0].Unicode, (dword)'B');
  EXPECT_EQ(font.GlyphCache[1].Unicode, 0xE4u);
  EXPECT_EQ(font.GlyphCache[2].Unicode, (dword)'Z');
}

TEST_F(GlyphTest, StringWidthSumsGlyphWidthsWithoutMarksOrMissingGlyphs) {
  // at() throws for a glyph the font lacks, so a case cannot pass by accident with width 0.
  auto w = [&](uint32_t cp) { return file.glyphs.at(cp).width; };
  // The missing-glyph case needs a code point that the font really lacks.
  ASSERT_EQ(file.glyphs.count(0x10FFFD), 0u);
  struct Case {
    const char *name;
    std::string text;
    int width;
  };
  // U+00B4 is a spacing accent in Unicode but counts as a mark here, so it adds nothing, just like
  // the combining acute. Missing glyphs and control bytes are passed over, and the letters after
  // them still count.
  const Case kCases[] = {
      {"ascii", "Film", w('F') + w('i') + w('l') + w('m')},
      {"two-byte letters", "\xC3\x84\xC3\xB6", w(0xC4) + w(0xF6)},
      {"e with combining acute", "e\xCC\x81", w('e')},
      {"spacing accent after a letter", "a\xC2\xB4", w('a')},
      {"missing glyph", "a" + Utf8(0x10FFFD) + "b", w('a') + w('b')},
      {"control byte", "a\x01" "b", w('a') + w('b')},
      {"euro sign", Utf8(0x20AC), w(0x20AC)},
      {"empty", "", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FMUC_GetStringWidth(c.text.c_str(), &font), (dword)c.width);
  }
  EXPECT_EQ(FMUC_GetStringWidth(nullptr, &font), 0u);
  EXPECT_EQ(FMUC_GetStringWidth("abc", nullptr), 0u);
}

TEST_F(GlyphTest, StringHeightIsTheTallestGlyph) {
  int cell = file.glyphs.at('A').height;
  EXPECT_EQ(FMUC_GetStringHeight("Ag", &font), (dword)cell);
  // With no glyph found there is nothing to measure, so the height is 0 and not the cell height.
  EXPECT_EQ(FMUC_GetStringHeight(Utf8(0x10FFFD).c_str(), &font), 0u);
  EXPECT_EQ(FMUC_GetStringHeight("", &font), 0u);
  EXPECT_EQ(FMUC_GetStringHeight(nullptr, &font), 0u);
  // mkufnt gives every glyph of a font one cell height.
  for (const auto &g : file.glyphs) {
    ASSERT_EQ(g.second.height, cell) << g.first;
  }
}

TEST(FontMarks, DiacriticalMarksAreTheListedRangesAndAccents) {
  struct Case {
    uint32_t cp;
    int mark;
  };
  // The ranges are tested at their edges with the neighbours just outside: 0x0300 to 0x036F,
  // 0x0384 to 0x0385, 0x0E34 to 0x0E3A and 0x0E47 to 0x0E4E, plus single marks such as 0x0E31.
  // 0x1DC0 begins another block of combining marks, which is not treated as one here.
  static const Case kCases[] = {
      {'e', 0},    {0x00A7, 0}, {0x00A8, 1}, {0x00A9, 0}, {0x00B4, 1}, {0x00B5, 0}, {0x00B8, 1},
      {0x02FF, 0}, {0x0300, 1}, {0x0301, 1}, {0x036F, 1}, {0x0370, 0}, {0x0383, 0}, {0x0384, 1},
      {0x0385, 1}, {0x0386, 0}, {0x0E30, 0}, {0x0E31, 1}, {0x0E32, 0}, {0x0E33, 0}, {0x0E34, 1},
      {0x0E3A, 1}, {0x0E3B, 0}, {0x0E46, 0}, {0x0E47, 1}, {0x0E4E, 1}, {0x0E4F, 0}, {0x1DC0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(FMUC_IsDiacriticalMark(c.cp), c.mark);
  }
}

TEST(FontUtf8, StepsForwardAndBackOverWholeCharacters) {
  // "a", "ä" (2 bytes), "€" (3 bytes), "𝄞" (4 bytes), then the terminator.
  static const char kText[] = "a\xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E";
  struct Case {
    int from, next, start;
  };
  // The characters start at offsets 0, 1, 3 and 6, and the terminator is at 10. From the middle of
  // a character, such as offset 4, stepping forward gives 6 and finding the start gives 3.
  static const Case kCases[] = {
      {0, 1, 0}, {1, 3, 1}, {2, 3, 1}, {3, 6, 3}, {4, 6, 3}, {5, 6, 3}, {6, 10, 6}, {9, 10, 6},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(FMUC_FindNextUTF8(kText + c.from), kText + c.next);
    EXPECT_EQ(FMUC_FindUTF8Start(kText + c.from), kText + c.start);
  }
  // At the terminator the step forward stays put, so a loop over the text cannot run past its end.
  EXPECT_EQ(FMUC_FindNextUTF8(kText + 10), kText + 10);
  EXPECT_EQ(FMUC_FindNextUTF8(nullptr), nullptr);
  EXPECT_EQ(FMUC_FindUTF8Start(nullptr), nullptr);
}

TEST(FontBlend, ChannelsMixByCoverageAndFactor) {
  struct Case {
    int c, f, b;
    float factor;
    int out;
  };
  // The result is ((255 - c) * b + c * f) / 256, rounded down: 128 of 255 over 0 is 32640 / 256 =
  // 127. The factor scales the coverage first, so 128 at 0.5 acts as 64 and gives 63, while at 2.0
  // it counts as full and gives exactly 255. Coverage 255 stays full even at factor 0.5.
  static const Case kCases[] = {
      {0, 200, 10, 1.0f, 10},     {255, 200, 10, 1.0f, 200},  {255, 200, 10, 0.5f, 200},
      {128, 255, 0, 1.0f, 127},   {64, 0, 255, 1.0f, 190},    {1, 255, 255, 1.0f, 254},
      {128, 255, 255, 2.0f, 255}, {128, 255, 0, 0.5f, 63},    {254, 100, 100, 1.0f, 99},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(FM_AlphaBlend((byte)c.c, (byte)c.f, (byte)c.b, c.factor), c.out);
  }
  // Per channel, the alpha byte of the result is 0.
  EXPECT_EQ(FM_AlphaBlendRGB(128, 0xFFFF8000u, 0x800000FFu, 1.0f), 0x007F407Eu);
  // The table holds results for one pair of colours and one factor, so it is filled with the same
  // values that the direct calls below use.
  FM_InitAlphaLUT(0xFFFF8000u, 0xFF0000FFu, 1.0f);
  for (int c = 0; c < 255; c++) {
    SCOPED_TRACE(c);
    dword rgb = FM_AlphaBlendRGB((byte)c, 0xFFFF8000u, 0xFF0000FFu, 1.0f);
    // Each row holds red, green and blue in that order, for the coverage that is its index.
    EXPECT_EQ(AlphaLUT[c][0], (byte)(rgb >> 16));
    EXPECT_EQ(AlphaLUT[c][1], (byte)(rgb >> 8));
    EXPECT_EQ(AlphaLUT[c][2], (byte)rgb);
  }
}
