// The firmware's own text output: DejaVu Sans through FreeType, one glyph per
// byte of an 8-bit (ISO 8859-1) text, at three sizes. Glyphs are rendered once
// and cached. Without the font file texts are measured at a fixed width and
// not drawn.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <vector>

#include "sim/sim_internal.h"

namespace {

constexpr const char *FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int PIXEL_SIZE[3] = {14, 16, 19};
constexpr int LINE_HEIGHT[3] = {19, 22, 26};
constexpr int FALLBACK_ADVANCE = 7;

struct Glyph {
  bool done = false;
  int advance = 0, left = 0, top = 0, w = 0, h = 0;
  std::vector<byte> coverage;
};

std::mutex fontMutex;
FT_Library library = nullptr;
FT_Face face = nullptr;
bool tried = false;
int ascender[3];
Glyph glyphs[3][256];

bool Load() {
  if (tried) return face != nullptr;
  tried = true;
  if (FT_Init_FreeType(&library) != 0) return false;
  if (FT_New_Face(library, FONT_PATH, 0, &face) != 0) {
    face = nullptr;
    sim::Unimp((const void *)&Load, "font %s missing: texts are measured, not drawn", FONT_PATH);
    return false;
  }
  for (int s = 0; s < 3; s++) {
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)PIXEL_SIZE[s]);
    ascender[s] = (int)(face->size->metrics.ascender >> 6);
  }
  return true;
}

const Glyph &Get(int size, byte c) {
  Glyph &g = glyphs[size][c];
  if (g.done) return g;
  g.done = true;
  if (!Load()) {
    g.advance = FALLBACK_ADVANCE;
    return g;
  }
  FT_Set_Pixel_Sizes(face, 0, (FT_UInt)PIXEL_SIZE[size]);
  if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  g.advance = (int)((slot->advance.x + 32) >> 6);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.w = (int)slot->bitmap.width;
  g.h = (int)slot->bitmap.rows;
  g.coverage.resize((size_t)(g.w * g.h));
  for (int j = 0; j < g.h; j++)
    for (int i = 0; i < g.w; i++) g.coverage[(size_t)(j * g.w + i)] = slot->bitmap.buffer[j * slot->bitmap.pitch + i];
  return g;
}

}  // namespace

namespace sim {

int FontLineHeight(int size) { return LINE_HEIGHT[size < 0 ? 0 : size > 2 ? 2 : size]; }

int TextWidth(const char *text, int size) {
  if (!text) return 0;
  size = size < 0 ? 0 : size > 2 ? 2 : size;
  std::lock_guard<std::mutex> lock(fontMutex);
  int w = 0;
  for (const byte *p = (const byte *)text; *p; p++) w += Get(size, *p).advance;
  return w;
}

// Draws text with its top at y, glyphs blended by coverage; nothing beyond maxX.
int DrawText(dword *px, int pw, int ph, int x, int y, int maxX, const char *text, dword fg, int size) {
  if (!px || !text) return 0;
  size = size < 0 ? 0 : size > 2 ? 2 : size;
  std::lock_guard<std::mutex> lock(fontMutex);
  if (!Load()) return 0;
  int penX = x, base = y + ascender[size];
  unsigned fa = fg >> 24;
  for (const byte *p = (const byte *)text; *p; p++) {
    const Glyph &g = Get(size, *p);
    for (int j = 0; j < g.h; j++) {
      int yy = base - g.top + j;
      if (yy < 0 || yy >= ph) continue;
      for (int i = 0; i < g.w; i++) {
        int xx = penX + g.left + i;
        if (xx < 0 || xx >= pw || xx >= maxX) continue;
        unsigned cov = g.coverage[(size_t)(j * g.w + i)];
        if (!cov) continue;
        unsigned a = cov * fa / 255;
        dword &d = px[(size_t)(yy * pw + xx)];
        auto ch = [&](int s) {
          unsigned sc = (fg >> s) & 0xFF, dc = (d >> s) & 0xFF;
          return (dword)((sc * a + dc * (255 - a) + 127) / 255) << s;
        };
        unsigned da = d >> 24;
        unsigned oa = a + da * (255 - a) / 255;
        d = (dword)oa << 24 | ch(16) | ch(8) | ch(0);
      }
    }
    penX += g.advance;
    if (penX >= maxX) break;
  }
  return penX - x;
}

}  // namespace sim
