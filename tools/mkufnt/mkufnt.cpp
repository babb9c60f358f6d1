// mkufnt: renders an outline font with FreeType into a UFNT font file of
// anti-aliased glyphs, one coverage byte per pixel, all glyphs in one cell
// height. "mkufnt --standard DIR" writes the menu framework's seven fonts
// (Calibri_10 ... Calibri_20B.ufnt) from DejaVu Sans into DIR.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib/font/font.h"

namespace {

// The command line gives a list of code point ranges and either one font job or the fixed set
// behind --standard. Each job runs through MakeFont, which opens the face, has Render fill a
// vector of Glyph and passes that to WriteUfnt. Render settles cell size and ink placement, so
// WriteUfnt only lays out bytes: header, definition table, then the bitmaps in the same order.
// Both report failure as false; MakeFont prints the message and main turns the result into the
// exit code.
const char kDejaVuDir[] = "/usr/share/fonts/truetype/dejavu/";

struct Range {
  uint32_t first, last;
};

// The bitmap holds width * height bytes, row by row from the top with no padding, so pixel (x, y)
// is at y * width + x. A glyph of width 0 has an empty bitmap.
struct Glyph {
  uint32_t codePoint;
  uint16_t width, height;
  std::vector<uint8_t> bitmap;
};

// Overwrites bytes in place, lowest first; the vector is not grown, so the four bytes from at must
// already exist.
void PutLE32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = (uint8_t)(v >> (8 * i));
}
void PutLE16(std::vector<uint8_t> &out, size_t at, uint16_t v) {
  out[at] = (uint8_t)v;
  out[at + 1] = (uint8_t)(v >> 8);
}

// Control characters, 0x7F to 0x9F and the surrogates are refused even when a range names them. An
// empty list lets all other code points through.
bool Wanted(uint32_t cp, const std::vector<Range> &ranges) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
  if (ranges.empty()) return true;
  for (const Range &r : ranges) {
    if (cp >= r.first && cp <= r.last) return true;
  }
  return false;
}

// Renders every wanted code point of the face at the pixel size. Ordinary
// glyphs get a cell as wide as their advance, the ink placed by its bearing;
// diacritical marks (drawn over the previous letter) a cell as wide as their ink.
bool Render(FT_Face face, int pixels, const std::vector<Range> &ranges, std::vector<Glyph> &glyphs) {
  if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixels) != 0) return false;
  // FreeType metrics count 64ths of a pixel, and adding 63 before the shift rounds up: 595 gives
  // 658 >> 6 = 10, so a part pixel still gets its row.
  int ascender = (int)((face->size->metrics.ascender + 63) >> 6);
  // The descender is negative below the baseline, hence the sign change before rounding up: -151
  // gives 214 >> 6 = 3 rows.
  int descender = (int)((-face->size->metrics.descender + 63) >> 6);
  int cell = ascender + descender;
  if (cell <= 0 || cell > 0xFFFF) return false;

  FT_UInt index = 0;
  // FreeType walks the character map in ascending order and sets index to 0 at its end, so the
  // glyphs are collected sorted by code point.
  for (FT_ULong cp = FT_Get_First_Char(face, &index); index != 0; cp = FT_Get_Next_Char(face, cp, &index)) {
    if (!Wanted((uint32_t)cp, ranges)) continue;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bm = slot->bitmap;
    // An empty bitmap, as a space has, passes and keeps its advance as a blank cell. Other pixel
    // modes are left out because the copy below reads one byte per pixel.
    if (bm.width > 0 && bm.pixel_mode != FT_PIXEL_MODE_GRAY) continue;

    bool mark = FMUC_IsDiacriticalMark((dword)cp) != 0;
    // Adding half a pixel rounds to the nearest: 600 gives 632 >> 6 = 9, 614 gives 646 >> 6 = 10.
    int advance = (int)((slot->advance.x + 32) >> 6);
    int width = mark ? (int)bm.width : advance;
    int left = mark ? 0 : slot->bitmap_left;
    if (width < 0 || width > 0xFFFF) continue;

    Glyph g;
    g.codePoint = (uint32_t)cp;
    g.width = (uint16_t)width;
    g.height = (uint16_t)cell;
    g.bitmap.assign((size_t)width * cell, 0);
    for (unsigned r = 0; r < bm.rows; r++) {
      // bitmap_top is the height of the first ink row above the baseline. With ascender 10 and
      // bitmap_top 7, row 0 lands on y = 3; rows outside the cell are cut off.
      int y = ascender - slot->bitmap_top + (int)r;
      if (y < 0 || y >= cell) continue;
      for (unsigned c = 0; c < bm.width; c++) {
        int x = left + (int)c;
        if (x < 0 || x >= width) continue;
        // The pitch is the byte step between rows and may differ from the width or be negative.
        // The cast keeps the product signed.
        uint8_t v = bm.buffer[(ptrdiff_t)r * bm.pitch + c];
        uint8_t &dst = g.bitmap[(size_t)y * width + x];
        if (v > dst) dst = v;
      }
    }
    glyphs.push_back(std::move(g));
  }
  // A font without a single usable glyph counts as a failure, so MakeFont stops before it writes a
  // file.
  return !glyphs.empty();
}

bool WriteUfnt(const std::string &path, const std::vector<Glyph> &glyphs) {
  size_t count = glyphs.size();
  std::vector<uint8_t> out(UFNT_HEADER_SIZE + count * UFNT_DEF_SIZE, 0);
  memcpy(&out[UFNT_OFF_MAGIC], UFNT_MAGIC, sizeof UFNT_MAGIC);
  PutLE32(out, UFNT_OFF_COUNT, (uint32_t)count);
  for (size_t i = 0; i < count; i++) {
    const Glyph &g = glyphs[i];
    size_t def = UFNT_OFF_DEFS + i * UFNT_DEF_SIZE;
    PutLE32(out, def + UFNT_DEF_OFF_CODEPOINT, g.codePoint);
    // The table was given its full size up front and bitmaps are only appended, so the present
    // size is the file offset where this glyph's pixels will start.
    PutLE32(out, def + UFNT_DEF_OFF_BITMAP, (uint32_t)out.size());
    PutLE16(out, def + UFNT_DEF_OFF_WIDTH, g.width);
    PutLE16(out, def + UFNT_DEF_OFF_HEIGHT, g.height);
    out.insert(out.end(), g.bitmap.begin(), g.bitmap.end());
  }
  if (out.size() > 0xFFFFFFFFu) return false;
  // Written beside the target under a name of this process and renamed, so no
  // reader sees a half-made font and two makers of the same font never collide.
  std::string tmp = path + ".part" + std::to_string((long)getpid());
  FILE *f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose stands first so that the file is closed even after a short write; buffered bytes may
  // also fail only here.
  ok = (fclose(f) == 0) && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    remove(tmp.c_str());
    return false;
  }
  return true;
}

bool MakeFont(FT_Library lib, const std::string &fontFile, int pixels, const std::vector<Range> &ranges,
              const std::string &output) {
  FT_Face face;
  if (FT_New_Face(lib, fontFile.c_str(), 0, &face) != 0) {
    fprintf(stderr, "mkufnt: cannot open font %s\n", fontFile.c_str());
    return false;
  }
  std::vector<Glyph> glyphs;
  bool ok = Render(face, pixels, ranges, glyphs);
  // The glyphs hold their own copies of the pixels, so the face can go before the result is looked
  // at.
  FT_Done_Face(face);
  if (!ok) {
    fprintf(stderr, "mkufnt: no glyphs from %s at %d pixels\n", fontFile.c_str(), pixels);
    return false;
  }
  if (!WriteUfnt(output, glyphs)) {
    fprintf(stderr, "mkufnt: cannot write %s: %s\n", output.c_str(), strerror(errno));
    return false;
  }
  return true;
}

// Takes one hexadecimal code point or two joined by a hyphen: "41" gives 0x41 to 0x41, "20-7E"
// gives 0x20 to 0x7E. Missing digits, text left over, a reversed pair or a value above 0x10FFFF
// give false and leave r alone.
bool ParseRange(const char *text, Range &r) {
  char *end = nullptr;
  unsigned long first = strtoul(text, &end, 16);
  unsigned long last = first;
  if (end == text) return false;
  if (*end == '-') {
    const char *second = end + 1;
    last = strtoul(second, &end, 16);
    if (end == second) return false;
  }
  if (*end || first > last || last > 0x10FFFF) return false;
  r = {(uint32_t)first, (uint32_t)last};
  return true;
}

int Usage() {
  fprintf(stderr,
          "usage: mkufnt [-r FIRST-LAST]... FONTFILE PIXELS OUTPUT.ufnt\n"
          "       mkufnt [-r FIRST-LAST]... --standard DIR\n"
          "  -r   code points to include, hexadecimal (default: all the font has)\n"
          "  --standard  writes Calibri_10/12/14/16/18/20.ufnt from DejaVu Sans and\n"
          "              Calibri_20B.ufnt from DejaVu Sans Bold into DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<Range> ranges;
  std::vector<std::string> args;
  bool standard = false;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-r") && i + 1 < argc) {
      Range r;
      if (!ParseRange(argv[++i], r)) return Usage();
      ranges.push_back(r);
    } else if (!strcmp(argv[i], "--standard")) {
      standard = true;
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      args.push_back(argv[i]);
    }
  }
  if (standard ? args.size() != 1 : args.size() != 3) return Usage();

  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) {
    fprintf(stderr, "mkufnt: FreeType does not start\n");
    return 1;
  }
  bool ok = true;
  if (standard) {
    const std::string dir = args[0];
    // The result is not looked at: the folder may exist already, and if it cannot be made, the
    // first font fails to open its output and is reported there.
    mkdir(dir.c_str(), 0777);
    const std::string regular = std::string(kDejaVuDir) + "DejaVuSans.ttf";
    const std::string bold = std::string(kDejaVuDir) + "DejaVuSans-Bold.ttf";
    static const int kSizes[] = {10, 12, 14, 16, 18, 20};
    for (int size : kSizes) {
      // Once one font has failed, ok keeps the remaining ones from being tried; those already
      // written stay.
      ok = ok && MakeFont(lib, regular, size, ranges, dir + "/Calibri_" + std::to_string(size) + ".ufnt");
    }
    ok = ok && MakeFont(lib, bold, 20, ranges, dir + "/Calibri_20B.ufnt");
  } else {
    // atoi gives 0 for text that is no number, which the next check turns away.
    int pixels = atoi(args[1].c_str());
    if (pixels <= 0 || pixels > 512) return Usage();
    ok = MakeFont(lib, args[0], pixels, ranges, args[2]);
  }
  FT_Done_FreeType(lib);
  return ok ? 0 : 1;
}
