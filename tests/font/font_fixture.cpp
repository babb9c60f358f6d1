// Shared pieces of the font tests; see font_fixture.h.
#include "tests/font/font_fixture.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "sim/host.h"

namespace {

// The step through uint8_t is needed where char is signed: 0xC4 would otherwise be extended to
// 0xFFFFFFC4 and spoil the upper bytes. The caller makes sure that four bytes are there.
uint32_t LE32(const std::string &b, size_t at) {
  return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
         (uint32_t)(uint8_t)b[at + 3] << 24;
}
uint32_t LE16(const std::string &b, size_t at) { return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8; }

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A missing file counts as time 0, so a cache that does not exist yet looks older than mkufnt.
time_t MTime(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

}  // namespace

FileFont ReadUfnt(const std::string &b) {
  FileFont f;
  if (b.size() < 8 || b.compare(0, 4, "UFNT") != 0) return f;
  uint32_t n = LE32(b, 4);
  // Dividing avoids an overflow of n * 12. A file of 32 bytes has room for (32 - 8) / 12 = 2
  // entries, so a count of 3 is turned down.
  if ((b.size() - 8) / 12 < n) return f;
  f.count = n;
  for (uint32_t i = 0; i < n; i++) {
    // The 12-byte entries follow the 8-byte header: code point, bitmap offset from the start of
    // the file, then width and height as 16-bit values.
    size_t d = 8 + (size_t)i * 12;
    FileGlyph g;
    uint32_t off = LE32(b, d + 4);
    g.width = (int)LE16(b, d + 8);
    g.height = (int)LE16(b, d + 10);
    size_t size = (size_t)g.width * g.height;
    // A glyph whose bitmap, one byte per pixel, runs past the end is left out, while count keeps
    // the header's number. The two can therefore differ. Of two entries for one code point,
    // emplace keeps the first.
    if ((size_t)off + size > b.size()) continue;
    g.bitmap.assign(b.begin() + off, b.begin() + off + size);
    f.glyphs.emplace(LE32(b, d), std::move(g));
  }
  return f;
}

// The folder is remembered in a static, so the date check and a possible run of mkufnt happen once
// per process.
const std::string &StandardFontsDir() {
  static std::string dir;
  if (!dir.empty()) return dir;
  std::string d = std::string(MORVANTIDE_BUILD_DIR) + "/font-cache";
  mkdir(d.c_str(), 0777);
  // Made again whenever mkufnt is newer than the cache; mkufnt renames each
  // finished file into place, so test processes running at once never see half a font.
  if (MTime(d + "/Calibri_20B.ufnt") < MTime(MKUFNT_PATH)) {
    // The quotes keep paths with spaces together as single arguments.
    std::string cmd = std::string("'") + MKUFNT_PATH + "' --standard '" + d + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "mkufnt failed: " << cmd;
  }
  dir = d;
  return dir;
}

// A font that cannot be read gives an empty string, which Install reports and ReadUfnt turns into
// an empty font.
std::string StandardFontBytes(const std::string &name) { return Slurp(StandardFontsDir() + "/" + name); }

std::string Utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += (char)cp;
  } else if (cp < 0x800) {
    s += (char)(0xC0 | (cp >> 6));
    s += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For U+20AC the three bytes are E0 | 2, 80 | 2 and 80 | 2C, that is E2 82 AC.
    s += (char)(0xE0 | (cp >> 12));
    s += (char)(0x80 | ((cp >> 6) & 0x3F));
    s += (char)(0x80 | (cp & 0x3F));
  } else {
    s += (char)(0xF0 | (cp >> 18));
    s += (char)(0x80 | ((cp >> 12) & 0x3F));
    s += (char)(0x80 | ((cp >> 6) & 0x3F));
    s += (char)(0x80 | (cp & 0x3F));
  }
  return s;
}

std::vector<uint32_t> CodePoints(const std::string &text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    uint8_t b = (uint8_t)text[i];
    // The lead byte gives the length and its own low bits, and each following byte adds six more.
    // C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; k++) cp = (cp << 6) | ((uint8_t)text[i + k] & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

uint8_t Blend(uint8_t c, uint8_t f, uint8_t b) {
  // The two ends are handled first because the division by 256 loses a little: coverage 255 of 255
  // would give 254 and not the exact foreground.
  if (c == 0) return b;
  if (c == 255) return f;
  return (uint8_t)(((255 - c) * b + c * f) / 256);
}

uint32_t BlendPixel(uint8_t c, uint32_t fore, uint32_t back) {
  // With no coverage the background is returned with its own alpha; in the other cases the alpha
  // is that of fore.
  if (c == 0) return back;
  if (c == 255) return fore;
  uint32_t out = fore & 0xFF000000u;
  for (int s = 0; s <= 16; s += 8) out |= (uint32_t)Blend(c, (uint8_t)(fore >> s), (uint8_t)(back >> s)) << s;
  return out;
}

void FontTest::SetUp() {
  ASSERT_FALSE(StandardFontsDir().empty());
  // Derived fixtures load their font after this count, so its memory is part of the leak check.
  heapBefore = SimLiveHeapBlocks();
}

// Font and regions are released before the count is compared, or they would be taken for leaks.
void FontTest::TearDown() {
  FMUC_FreeFontFile(&font);
  for (word r : regions) TAP_Osd_Delete(r);
  EXPECT_EQ(SimLiveHeapBlocks(), heapBefore) << "heap blocks left behind";
}

void FontTest::Install(const std::string &name) {
  std::string bytes = StandardFontBytes(name);
  ASSERT_FALSE(bytes.empty()) << name;
  ASSERT_TRUE(box.WriteFile(std::string(kFontsDir) + name, bytes));
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed creation
// is recorded and gives 0. Successful regions are listed for TearDown to delete, with their size
// for Pixels and RegionW.
word FontTest::MakeRegion(uint32_t colour, dword w, dword h) {
  int rgn = TAP_Osd_Create(0, 0, w, h, 0, 0);
  EXPECT_GE(rgn, 0);
  if (rgn < 0) return 0;
  regions.push_back((word)rgn);
  widths[(word)rgn] = (int)w;
  heights[(word)rgn] = (int)h;
  TAP_Osd_FillBox((word)rgn, 0, 0, w, h, colour);
  return (word)rgn;
}

std::vector<uint32_t> FontTest::Pixels(word rgn) {
  int w = RegionW(rgn), h = heights[rgn];
  std::vector<uint32_t> px((size_t)w * h);
  byte *saved = TAP_Osd_SaveBox(rgn, 0, 0, (dword)w, (dword)h);
  EXPECT_NE(saved, nullptr);
  if (saved) {
    memcpy(px.data(), saved, px.size() * 4);
    // The saved box belongs to the caller; keeping it would fail the heap check in TearDown. If
    // nothing was saved, the pixels stay zero.
    TAP_MemFree(saved);
  }
  return px;
}

int FontTest::RegionW(word rgn) const {
  auto it = widths.find(rgn);
  return it == widths.end() ? 0 : it->second;
}
