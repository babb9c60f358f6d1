// The fonts mkufnt makes, compared with FreeType's own view of DejaVu Sans:
// the same characters, advances as widths, and the rendered coverage at the
// glyph's bearing below one common top line.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "lib/font/font.h"
#include "tests/font/font_fixture.h"

namespace {

// Opens the DejaVu face behind each generated font at the same pixel size and compares the two,
// first by character set, then pixel by pixel for a few probe characters. Face owns both FreeType
// handles and releases the face before its library; if opening fails, face stays null and the test
// stops there.
struct Face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  Face(const char *path, int pixels) {
    if (FT_Init_FreeType(&lib) == 0 && FT_New_Face(lib, path, 0, &face) == 0) {
      FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixels);
    }
  }
  ~Face() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

}  // namespace

TEST(Mkufnt, StandardFontsHoldDejaVuGlyphsAsFreeTypeRendersThem) {
  struct Case {
    const char *name;
    const char *ttf;
    int pixels;
  };
  static const Case kCases[] = {
      {"Calibri_10.ufnt", "DejaVuSans.ttf", 10},
      {"Calibri_14.ufnt", "DejaVuSans.ttf", 14},
      {"Calibri_20B.ufnt", "DejaVuSans-Bold.ttf", 20},
  };
  static const uint32_t kProbe[] = {'A', 'g', 'W', '.', 0xC4, 0xDF, 0x0416, 0x20AC, 0x0301};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    FileFont file = ReadUfnt(StandardFontBytes(c.name));
    Face f((std::string("/usr/share/fonts/truetype/dejavu/") + c.ttf).c_str(), c.pixels);
    ASSERT_NE(f.face, nullptr);

    // Every printable character of the face, nothing else.
    size_t chars = 0;
    FT_UInt index = 0;
    for (FT_ULong cp = FT_Get_First_Char(f.face, &index); index; cp = FT_Get_Next_Char(f.face, cp, &index)) {
      if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) continue;
      chars++;
      EXPECT_TRUE(file.glyphs.count((uint32_t)cp)) << std::hex << cp;
    }
    // The loop shows that no character is missing; equal counts then rule out extra ones.
    EXPECT_EQ(file.count, chars);

    // FreeType metrics are in 64ths of a pixel. This rounds up: 832 gives 13, 833 gives 14.
    int ascender = (int)((f.face->size->metrics.ascender + 63) >> 6);
    for (uint32_t cp : kProbe) {
      SCOPED_TRACE(cp);
      ASSERT_TRUE(file.glyphs.count(cp));
      const FileGlyph &g = file.glyphs.at(cp);
      ASSERT_EQ(FT_Load_Char(f.face, cp, FT_LOAD_RENDER), 0);
      FT_GlyphSlot s = f.face->glyph;
      bool mark = FMUC_IsDiacriticalMark(cp) != 0;
      // Advances round to the nearest pixel, so 608 (9.5) gives 10. Diacritical marks are stored
      // as wide as their ink instead, starting at column 0.
      EXPECT_EQ(g.width, mark ? (int)s->bitmap.width : (int)((s->advance.x + 32) >> 6));
      int left = mark ? 0 : s->bitmap_left;
      int ink = 0, inside = 0;
      for (unsigned r = 0; r < s->bitmap.rows; r++) {
        for (unsigned col = 0; col < s->bitmap.width; col++) {
          uint8_t want = s->bitmap.buffer[r * s->bitmap.pitch + col];
          int y = ascender - s->bitmap_top + (int)r, x = left + (int)col;
          ink += want != 0;
          if (x < 0 || x >= g.width || y < 0 || y >= g.height) continue;
          inside += want != 0;
          ASSERT_EQ(g.bitmap[(size_t)y * g.width + x], want) << "at " << x << "," << y;
        }
      }
      // Without ink the pixel comparison would prove nothing. Of 50 inked pixels, at least 40 must
      // lie inside the cell.
      EXPECT_GT(ink, 0);
      // Ink only leaves the cell where a glyph overhangs its advance.
      EXPECT_GE(inside * 10, ink * 8);
    }
  }
}
