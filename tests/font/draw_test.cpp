// Drawing into a screen region, checked pixel by pixel against the glyphs of
// the font file blended as the screen expects: opaque and transparent
// backgrounds, alignment, the overflow modes, marks over letters, cleaned and
// converted texts.
#include <string.h>

#include "lib/font/font.h"
#include "sim/host.h"
#include "tests/font/font_fixture.h"

namespace {

// The three colours differ in every channel, so a blend with the wrong partner or with swapped
// channels gives another pixel.
constexpr uint32_t kFore = 0xFFE6E6FAu;
constexpr uint32_t kBack = 0xFF192952u;
constexpr uint32_t kScreen = 0xFF404040u;

}  // namespace

class DrawTest : public FontTest {
 protected:
  // The base SetUp comes first because it counts the heap blocks before the font is loaded, which
  // TearDown compares against. The same font is read twice, once by the library and once by
  // ReadUfnt, so expected pixels do not depend on the library's loader.
  void SetUp() override {
    FontTest::SetUp();
    Install("Calibri_16.ufnt");
    file = ReadUfnt(StandardFontBytes("Calibri_16.ufnt"));
    ASSERT_EQ(FMUC_LoadFontFile("Calibri_16.ufnt", &font), 1);
    cell = file.glyphs.at('A').height;
  }

  bool Mark(uint32_t cp) const { return FMUC_IsDiacriticalMark(cp) != 0; }
  // Adds up glyph widths; marks and code points without a glyph take no room. The expected
  // positions, cuts and ellipses are all worked out from this.
  int Width(const std::string &text) const {
    int w = 0;
    for (uint32_t cp : CodePoints(text)) {
      auto it = file.glyphs.find(cp);
      if (it != file.glyphs.end() && !Mark(cp)) w += it->second.width;
    }
    return w;
  }

  // What drawing text (already shortened, UTF-8) with its first column at
  // startX should make of the pixels px of a region regionW wide; an opaque
  // background first fills fillX..limit.
  void Expect(std::vector<uint32_t> &px, int regionW, const std::string &text, int startX, int y, uint32_t back,
              int fillX, int limit) const {
    // A background with alpha 0 counts as transparent whatever its colour bits are.
    bool opaque = (back >> 24) != 0;
    if (opaque) {
      // The fill covers cell + 1 rows, as the last row is included, while column limit is left
      // out. It begins at fillX even when alignment moves the text to the right.
      for (int r = y; r <= y + cell; r++) {
        for (int c = fillX; c < limit; c++) px[(size_t)r * regionW + c] = back;
      }
    }
    // Glyph pixels are clipped to a box one column wider than the text, which matters for marks
    // that stick out beyond their letter.
    int boxW = Width(text) + 1;
    int col = 0, centre = 0;
    for (uint32_t cp : CodePoints(text)) {
      auto it = file.glyphs.find(cp);
      if (it == file.glyphs.end()) continue;
      const FileGlyph &g = it->second;
      // A mark is centred on the letter before it and does not move col. With a letter 9 wide at
      // column 0, centre is 4, and a mark 5 wide starts at 4 - 2 = 2. A mark with no letter before
      // it can start left of the box, so its negative columns are skipped.
      int left = Mark(cp) ? centre - g.width / 2 : col;
      for (int r = 0; r < g.height; r++) {
        for (int c = 0; c < g.width; c++) {
          int bx = left + c;
          uint8_t cov = g.bitmap[(size_t)r * g.width + c];
          // Pixels without coverage are skipped, so the empty parts of a mark's cell do not erase
          // the letter below it.
          if (bx < 0 || bx >= boxW || cov == 0) continue;
          uint32_t &p = px[(size_t)(y + r) * regionW + startX + bx];
          // On an opaque background each glyph pixel is blended with back itself, so a mark
          // replaces the letter's pixel where they overlap. On a transparent one it is blended
          // with what is there already, including the letter.
          p = BlendPixel(cov, kFore, opaque ? back : p);
        }
      }
      if (!Mark(cp)) {
        centre = col + g.width / 2;
        col += g.width;
      }
    }
  }

  // Draws text into a fresh region and compares the whole region with Expect.
  void Check(const std::string &drawn, int x, int y, int limit, uint32_t back, byte mode, byte align,
             const std::string &expected, int startX) {
    // The expected picture starts from the real pixels of the fresh region, so anything drawn
    // outside the text and its background is found too.
    word rgn = MakeRegion(kScreen);
    std::vector<uint32_t> want = Pixels(rgn);
    FMUC_PutStringAA(rgn, (dword)x, (dword)y, (dword)limit, drawn.c_str(), kFore, back, &font, mode, align, 1.0f);
    std::vector<uint32_t> got = Pixels(rgn);
    // An empty expected text means that nothing at all may change, not even the background. The
    // fill starts at x, the text at startX.
    if (!expected.empty()) Expect(want, RegionW(rgn), expected, startX, y, back, x, limit);
    ASSERT_EQ(got.size(), want.size());
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < got.size(); i++) {
      // Counts every wrong pixel but remembers the first one, whose index is turned back into
      // column and row for the message.
      if (got[i] != want[i] && bad++ == 0) first = i;
    }
    EXPECT_EQ(bad, 0u) << "first at (" << first % RegionW(rgn) << "," << first / RegionW(rgn) << "): got " << std::hex
                       << got[first] << " want " << want[first];
  }

  // Longest prefix (whole characters) whose width is at most room.
  std::string Prefix(const std::string &text, int room) const {
    std::string best;
    for (size_t i = 0; i <= text.size(); i++) {
      // Bytes of the form 10xxxxxx continue a character, so no cut is tried in front of them. The
      // end of the text is tried as well.
      if (i < text.size() && ((uint8_t)text[i] & 0xC0) == 0x80) continue;
      // The width does not shrink as the prefix grows, so the last fit is the longest. A negative
      // room leaves the result empty.
      if (Width(text.substr(0, i)) <= room) best = text.substr(0, i);
    }
    return best;
  }
  // Longest suffix (whole characters) whose width is at most room.
  std::string Suffix(const std::string &text, int room) const {
    for (size_t i = 0; i <= text.size(); i++) {
      if (i < text.size() && ((uint8_t)text[i] & 0xC0) == 0x80) continue;
      // Suffixes are tried from the longest down, so the first one that fits is the answer.
      if (Width(text.substr(i)) <= room) return text.substr(i);
    }
    return "";
  }

  FileFont file;
  int cell = 0;
};

TEST_F(DrawTest, OpaqueBackgroundBlendsEveryCoverageWithIt) {
  const std::string text = "Ag \xC3\xA9W";
  Check(text, 40, 50, 400, kBack, 0, 0, text, 40);
  // The glyphs are anti-aliased: the text has coverage between 0 and 255.
  int between = 0;
  for (uint32_t cp : CodePoints(text)) {
    // Without partly covered pixels the comparison above would pass without testing any blending.
    for (uint8_t c : file.glyphs.at(cp).bitmap) between += (c > 0 && c < 255);
  }
  EXPECT_GT(between, 10);
}

TEST_F(DrawTest, TransparentBackgroundBlendsWithThePixelsUnderTheText) {
  // Both values have alpha 0; the white one shows that its colour bits do not leak into the text.
  static const uint32_t kBacks[] = {0x00000000u, 0x00FFFFFFu};
  for (uint32_t back : kBacks) {
    SCOPED_TRACE(back);
    word rgn = MakeRegion(kScreen);
    // Stripes of changing colour under the text.
    for (dword x = 0; x < 720; x += 3) {
      // The mask keeps the product out of the alpha byte, since from some x on it exceeds 24 bits.
      // Neighbouring stripes differ, so blending with one fixed colour would be noticed.
      TAP_Osd_FillBox(rgn, x, 0, 3, 576, 0xFF000000u | (x * 0x010307u & 0xFFFFFFu));
    }
    std::vector<uint32_t> want = Pixels(rgn);
    FMUC_PutStringAA(rgn, 30, 70, 500, "Morvantide \xC3\x84", kFore, back, &font, 0, 0, 1.0f);
    Expect(want, RegionW(rgn), "Morvantide \xC3\x84", 30, 70, back, 30, 500);
    EXPECT_TRUE(Pixels(rgn) == want);
  }
}

TEST_F(DrawTest, AlignmentPlacesTheTextBetweenXAndTheRightLimit) {
  const std::string text = "Files List";
  int w = Width(text);
  struct Case {
    byte align;
    int startX;
  };
  // The limit is exclusive, so right-aligned text ends in column 499. For w = 60 the centred text
  // starts at 100 + (500 - 160) / 2 = 270 and the right-aligned one at 440. The unknown value 7
  // falls back to the left.
  const Case kCases[] = {{0, 100}, {1, 100 + (500 - (100 + w)) / 2}, {2, 500 - w}, {7, 100}};
  for (const Case &c : kCases) {
    SCOPED_TRACE((int)c.align);
    Check(text, 100, 200, 500, kBack, 0, c.align, text, c.startX);
  }
}

TEST_F(DrawTest, OverflowModesShortenTheTextOrDrawNothing) {
  const std::string ascii = "Morvantide checks every recording";
  // The literal is split before "ber" because b and e are hex digits and would be taken into the
  // escape \xBC.
  const std::string umlauts = "\xC3\x84rger \xC3\xBC" "ber \xC3\x96l \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";
  const int x = 60;
  struct Case {
    const char *name;
    std::string text;
    int slack;  // right limit = x + text width + slack
    byte mode;
    int kind;   // 0 unchanged, 1 cut, 2 ellipsis at the end, 3 at the start, 4 nothing
  };
  // Slack 0 and -1 sit on both sides of the point where shortening begins. The umlaut text makes
  // cuts fall between two-byte letters, where a cut by bytes would leave half a character.
  const Case kCases[] = {
      {"exact width, ellipsis mode", ascii, 0, 1, 0},
      {"one pixel short, ellipsis mode", ascii, -1, 1, 2},
      {"much too long, ellipsis mode", ascii, -120, 1, 2},
      {"one pixel short, cut", ascii, -1, 0, 1},
      {"half the room, cut", umlauts, -60, 0, 1},
      {"ellipsis at the start, two-byte letters", umlauts, -25, 2, 3},
      {"ellipsis at the start, one pixel short", umlauts, -1, 2, 3},
      {"exact width, no shortening mode", ascii, 0, 3, 0},
      {"too long, no shortening mode", ascii, -1, 3, 4},
      {"too long, unknown mode", ascii, -1, 200, 4},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    int limit = x + Width(c.text) + c.slack;
    int room = limit - x;
    std::string expected;
    switch (c.kind) {
      case 0: expected = c.text; break;
      case 1: expected = Prefix(c.text, room); break;
      // The room kept free at the end is that of the dots plus a space, though just the dots are
      // drawn. At the start it is the dots alone.
      case 2: expected = Prefix(c.text, room - Width("... ")) + "..."; break;
      case 3: expected = "..." + Suffix(c.text, room - Width("...")); break;
      // Kind 4 leaves the text empty, which makes Check demand an untouched region.
      default: break;
    }
    if (c.kind == 2 || c.kind == 3) {
      // Some text must remain beside the dots, or the case would not show where the text was cut.
      ASSERT_NE(expected, "...");
      ASSERT_LE(Width(expected), room);
    }
    Check(c.text, x, 300, limit, kBack, c.mode, 0, expected, x);
  }
}

TEST_F(DrawTest, CombiningAccentSitsCentredOverItsLetter) {
  uint32_t acute = 0x0301;
  ASSERT_TRUE(file.glyphs.count(acute));
  int ink = 0;
  for (uint8_t c : file.glyphs.at(acute).bitmap) ink += c != 0;
  // An accent without ink would let the drawing checks pass even if it were not drawn.
  ASSERT_GT(ink, 0);
  // Accent over e (centre of e minus half the accent), then x right after e.
  Check("e\xCC\x81x", 80, 100, 400, kBack, 0, 0, "e\xCC\x81x", 80);
  // Repeated without a background because overlapping pixels are then blended over the letter
  // instead of replacing it.
  Check("e\xCC\x81x", 80, 100, 400, 0, 0, 0, "e\xCC\x81x", 80);
  EXPECT_EQ(Width("e\xCC\x81x"), file.glyphs.at('e').width + file.glyphs.at('x').width);
}

TEST_F(DrawTest, LineBreaksAndControlBytesAreRemoved) {
  // Each break or control byte vanishes without a space in its place, and a CR LF pair goes
  // completely, so the four texts give the same picture.
  static const char *const kTexts[] = {"Line\none", "Line\x8A" "one", "Li\x01ne\rone", "Line\r\none"};
  for (const char *t : kTexts) {
    SCOPED_TRACE(t);
    Check(t, 50, 50, 600, kBack, 0, 0, "Lineone", 50);
  }
}

TEST_F(DrawTest, EightBitBroadcastTextIsDrawnAsLatin5) {
  // ISO/IEC 8859-9: 0xC4 is A with diaeresis, 0xDD I with dot above.
  Check("\xC4rger \xDD", 50, 50, 600, kBack, 0, 0, "\xC3\x84rger \xC4\xB0", 50);
}

TEST_F(DrawTest, NothingIsDrawnForEmptyInputsOrNoRoom) {
  struct Case {
    const char *name;
    const char *text;
    bool withFont;
    int x, limit;
  };
  // The text of line breaks is empty after cleaning and has to behave like the empty text. The
  // background is opaque in all cases, so a stray fill would be seen.
  static const Case kCases[] = {
      {"null text", nullptr, true, 10, 500},     {"empty text", "", true, 10, 500},
      {"null font", "Film", false, 10, 500},     {"x at the limit", "Film", true, 500, 500},
      {"x beyond the limit", "Film", true, 600, 500}, {"only line breaks", "\n\n", true, 10, 500},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    word rgn = MakeRegion(kScreen);
    std::vector<uint32_t> before = Pixels(rgn);
    FMUC_PutStringAA(rgn, (dword)c.x, 40, (dword)c.limit, c.text, kFore, kBack, c.withFont ? &font : nullptr, 0, 0,
                     1.0f);
    EXPECT_TRUE(Pixels(rgn) == before);
  }
}

TEST_F(DrawTest, RightLimitBeyondTheRegionIsItsLastColumn) {
  const std::string text = "Morvantide checks every recording on the disk";
  word rgn = MakeRegion(kScreen, 200, 100);
  ASSERT_LT(Width(text), 1000);
  // The text must be wider than the region, or the corrected limit would have no effect on it.
  ASSERT_GT(Width(text), 200);
  std::vector<uint32_t> want = Pixels(rgn);
  FMUC_PutStringAA(rgn, 10, 20, 1000, text.c_str(), kFore, kBack, &font, 0, 0, 1.0f);
  // The limit becomes 199 and is exclusive, so the room is 189 pixels and the last column stays as
  // it was.
  std::string expected = Prefix(text, 199 - 10);
  ASSERT_FALSE(expected.empty());
  Expect(want, 200, expected, 10, 20, kBack, 10, 199);
  EXPECT_TRUE(Pixels(rgn) == want);
}
