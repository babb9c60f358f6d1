// Loading and freeing fonts: the standard fonts mkufnt makes, the font folder
// through the box-path mapping, a missing file, and hostile files that must
// neither crash nor read past their end.
#include <string.h>

#include "lib/font/font.h"
#include "sim/host.h"
#include "tests/font/font_fixture.h"

namespace {

// Loads standard fonts and hand-built byte strings, then checks the return value, the font record,
// glyph lookup, the log and the count of live heap blocks. LE32s and Def assemble the small files,
// and LoadTest::Load sends the same bytes either through the font folder or straight from memory.
// A font loaded from memory points into the fixture's image string, so that string has to stay
// unchanged until the font is freed. Tests that look for a message empty the log before the load,
// and heap counts are compared only after FMUC_FreeFontFile.
std::string LE32s(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = (char)(v >> (8 * i));
  return s;
}
// One 12-byte table entry: code point, bitmap offset, width and height, low byte first. Offsets
// count from the start of the file, so with a single entry the bitmap begins at 8 + 12 = 20.
std::string Def(uint32_t cp, uint32_t offset, uint16_t w, uint16_t h) {
  std::string s = LE32s(cp) + LE32s(offset);
  s += (char)(w & 0xFF);
  s += (char)(w >> 8);
  s += (char)(h & 0xFF);
  s += (char)(h >> 8);
  return s;
}

// The two ways in: a file in the font folder, or the same bytes in memory.
enum class From { kFile, kMemory };
const From kBothWays[] = {From::kFile, From::kMemory};
const char *WayName(From from) { return from == From::kFile ? "file" : "memory"; }

}  // namespace

class LoadTest : public FontTest {
 protected:
  // Loads bytes as name, from the font folder or from memory (kept in image).
  int Load(From from, const std::string &name, const std::string &bytes) {
    // Stored before its address is handed out, because the record keeps pointing at these bytes. A
    // second Load replaces them, so the previous font must be freed first.
    image = bytes;
    if (from == From::kMemory) {
      return FMUC_LoadFontImage(name.c_str(), (const byte *)image.data(), (dword)image.size(), &font);
    }
    EXPECT_TRUE(box.WriteFile(std::string(kFontsDir) + name, bytes));
    return FMUC_LoadFontFile(name.c_str(), &font);
  }
  // Whether the record still holds its source: the open file or the image.
  bool KeepsSource(From from) const {
    // A handle of 0 or -1 both count as no open file. For memory, a cleared record fails on its
    // null Image, even when the bytes loaded were empty.
    return from == From::kFile ? font.FileHandle > 0
                               : font.FileHandle == 0 && font.Image == (const byte *)image.data() &&
                                     font.ImageSize == image.size();
  }
  std::string image;
};

TEST_F(LoadTest, EveryStandardFontLoadsWithItsTableAndFreesToNothing) {
  static const char *const kNames[] = {"Calibri_10.ufnt", "Calibri_12.ufnt", "Calibri_14.ufnt", "Calibri_16.ufnt",
                                       "Calibri_18.ufnt", "Calibri_20.ufnt", "Calibri_20B.ufnt"};
  for (const char *name : kNames) {
    SCOPED_TRACE(name);
    Install(name);
    FileFont file = ReadUfnt(StandardFontBytes(name));
    ASSERT_GT(file.count, 0u);
    ASSERT_EQ(FMUC_LoadFontFile(name, &font), 1);
    EXPECT_GT(font.FileHandle, 0);
    EXPECT_EQ(font.NrDefs, (int32_t)file.count);
    EXPECT_EQ(font.NrCached, 0);
    EXPECT_NE(font.FontDef, nullptr);
    EXPECT_NE(font.GlyphCache, nullptr);
    // Fetching a glyph makes the font manager allocate its bitmap, so the free below has a cached
    // glyph to release besides the two tables.
    EXPECT_NE(FMUC_GetGlyphData(&font, "A", nullptr), nullptr);
    FMUC_FreeFontFile(&font);
    UCFont zero{};
    EXPECT_EQ(memcmp(&font, &zero, sizeof font), 0) << "record not cleared";
    EXPECT_EQ(SimLiveHeapBlocks(), heapBefore);
  }
}

TEST_F(LoadTest, AFontInMemoryGivesTheGlyphsOfItsFileAndLeavesTheImageAlone) {
  const std::string bytes = StandardFontBytes("Calibri_16.ufnt");
  FileFont file = ReadUfnt(bytes);
  ASSERT_GT(file.count, 0u);
  // Characters of one, two, three and four UTF-8 bytes. The last one stands for a character
  // without a glyph.
  const std::string text = "Ag" + Utf8(0xC4) + Utf8(0x20AC) + Utf8(0x10FFFD);
  std::vector<uint32_t> cps = CodePoints(text);
  ASSERT_EQ(Load(From::kMemory, "Calibri_16.ufnt", bytes), 1);
  EXPECT_TRUE(KeepsSource(From::kMemory));
  EXPECT_EQ(font.NrDefs, (int32_t)file.count);
  // The table in memory must match the file byte for byte, so the record keeps the file's layout
  // and order of entries.
  EXPECT_EQ(memcmp(font.FontDef, bytes.data() + UFNT_OFF_DEFS, file.count * UFNT_DEF_SIZE), 0);
  for (uint32_t cp : cps) {
    SCOPED_TRACE(cp);
    tFontDataUC *g = FMUC_GetGlyphData(&font, Utf8(cp).c_str(), nullptr);
    auto it = file.glyphs.find(cp);
    // Lookup and file must agree both ways: a glyph the file holds is found, and one it lacks
    // gives null instead of a substitute.
    ASSERT_EQ(g != nullptr, it != file.glyphs.end());
    if (!g) continue;
    EXPECT_EQ(g->Width, it->second.width);
    EXPECT_EQ(g->Height, it->second.height);
    ASSERT_NE(g->GlyphData, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(g->GlyphData, g->GlyphData + it->second.bitmap.size()), it->second.bitmap);
  }
  // U+10FFFD is in the text but not in the sum: a character without a glyph adds no width.
  EXPECT_EQ(FMUC_GetStringWidth(text.c_str(), &font),
            (dword)(file.glyphs.at('A').width + file.glyphs.at('g').width + file.glyphs.at(0xC4).width +
                    file.glyphs.at(0x20AC).width));
  FMUC_FreeFontFile(&font);
  UCFont zero{};
  EXPECT_EQ(memcmp(&font, &zero, sizeof font), 0) << "record not cleared";
  EXPECT_EQ(SimLiveHeapBlocks(), heapBefore);
  EXPECT_EQ(image, bytes) << "the image is the caller's";
}

TEST_F(LoadTest, FolderPartOfTheNameIsIgnored) {
  Install("Calibri_14.ufnt");
  // Only the font folder holds the file: the folder named is not consulted.
  ASSERT_TRUE(box.WriteFile("/mnt/hd/DataFiles/Calibri_12.ufnt", StandardFontBytes("Calibri_12.ufnt")));
  // The folder named here holds only Calibri_12, so this success can only come from the font
  // folder. Calibri_12 then fails although it exists at exactly the path given.
  EXPECT_EQ(FMUC_LoadFontFile("/mnt/hd/DataFiles/Calibri_14.ufnt", &font), 1);
  FMUC_FreeFontFile(&font);
  EXPECT_EQ(FMUC_LoadFontFile("/mnt/hd/DataFiles/Calibri_12.ufnt", &font), 0);
  EXPECT_EQ(font.FileHandle, -1);
}

TEST_F(LoadTest, MissingFileIsLoggedKeepsTheFailedHandleAndLoadsOnceInstalled) {
  ASSERT_TRUE(box.WriteFile(kKWLibLog, ""));
  unsigned syncs = SimSyncCount();
  EXPECT_EQ(FMUC_LoadFontFile("Calibri_16.ufnt", &font), 0);
  EXPECT_EQ(font.FileHandle, -1);
  EXPECT_EQ(font.FontDef, nullptr);
  EXPECT_EQ(font.GlyphCache, nullptr);
  EXPECT_NE(box.ReadFile(kKWLibLog).find("FontManager UC: failed to load Calibri_16.ufnt\r\n"), std::string::npos)
      << box.ReadFile(kKWLibLog);
  // The message window was put on screen and taken away again.
  EXPECT_GE(SimSyncCount(), syncs + 2);
  EXPECT_EQ(FMUC_GetGlyphData(&font, "A", nullptr), nullptr);
  EXPECT_EQ(FMUC_GetStringWidth("A", &font), 0u);

  // Freeing after a failed load turns the handle from -1 back to 0, and the same record can then
  // be used for a new load.
  FMUC_FreeFontFile(&font);
  EXPECT_EQ(font.FileHandle, 0);
  Install("Calibri_16.ufnt");
  EXPECT_EQ(FMUC_LoadFontFile("Calibri_16.ufnt", &font), 1);
}

TEST_F(LoadTest, NullAndEmptyArgumentsLoadNothing) {
  // A null or empty name is turned down with the handle still 0, unlike a missing file, which
  // leaves -1.
  EXPECT_EQ(FMUC_LoadFontFile(nullptr, &font), 0);
  EXPECT_EQ(font.FileHandle, 0);
  EXPECT_EQ(FMUC_LoadFontFile("", &font), 0);
  EXPECT_EQ(font.FileHandle, 0);
  EXPECT_EQ(FMUC_LoadFontFile("Calibri_14.ufnt", nullptr), 0);
  const std::string bytes = StandardFontBytes("Calibri_14.ufnt");
  // Filled with a non-zero pattern so that the comparison below proves the refused load cleared
  // the record; one already zero would pass untouched.
  memset(&font, 0x5A, sizeof font);
  EXPECT_EQ(FMUC_LoadFontImage("Calibri_14.ufnt", nullptr, 100, &font), 0);
  UCFont zero{};
  EXPECT_EQ(memcmp(&font, &zero, sizeof font), 0) << "record not cleared";
  EXPECT_EQ(FMUC_LoadFontImage("Calibri_14.ufnt", (const byte *)bytes.data(), (dword)bytes.size(), nullptr), 0);
  // A font from memory needs no name; its log lines then name none.
  ASSERT_TRUE(box.WriteFile(kKWLibLog, ""));
  EXPECT_EQ(FMUC_LoadFontImage(nullptr, (const byte *)"UFNX", 4, &font), 0);
  EXPECT_NE(box.ReadFile(kKWLibLog).find("FontManager UC: '' has invalid header"), std::string::npos);
  EXPECT_EQ(FMUC_LoadFontImage(nullptr, (const byte *)bytes.data(), (dword)bytes.size(), &font), 1);
  FMUC_FreeFontFile(&font);
  FMUC_FreeFontFile(nullptr);
  EXPECT_EQ(SimLiveHeapBlocks(), heapBefore);
}

// Hostile and damaged files: what loading gives, whether glyph 'A' is found,
// and the log line each leaves, the same from a file and from memory.
TEST_F(LoadTest, DamagedFilesAreRejectedOrLoseOnlyTheirBadGlyphs) {
  const std::string A = "A";
  // The length is given because the first byte is zero: built from the literal alone, the string
  // would end there and be empty.
  const std::string bitmap6 = std::string("\x00\x80\xFF\x40\x00\x10", 6);
  struct Case {
    const char *name;
    std::string bytes;
    int loads;
    bool hasA;
    const char *log;
  };
  // Limits are tested from both sides. The sound glyph's file has 8 + 12 + 6 = 26 bytes and its
  // bitmap ends at 20 + 3 * 2 = 26, just inside; with height 3 it would end at 29. The empty
  // glyph's offset 20 equals its file's size, which is allowed as it needs no bytes. Two
  // definitions need 8 + 24 = 32 bytes, more than the cut file has. A bad table fails the whole
  // load, a bad bitmap only its glyph.
  const Case kCases[] = {
      {"wrong magic", "UFNX" + LE32s(0), 0, false, "'bad.ufnt' has invalid header"},
      {"three bytes", "UFN", 0, false, "'bad.ufnt' has invalid header"},
      {"magic only", "UFNT", 0, false, "'bad.ufnt' has invalid header"},
      {"empty file", "", 0, false, "'bad.ufnt' has invalid header"},
      {"count beyond the file", "UFNT" + LE32s(0xFFFFFFFFu) + Def('A', 20, 3, 2), 0, false,
       "'bad.ufnt' has invalid header"},
      {"definitions cut short", "UFNT" + LE32s(2) + Def('A', 32, 3, 2) + "\x42\x00", 0, false,
       "'bad.ufnt' has invalid header"},
      {"no glyphs", "UFNT" + LE32s(0), 1, false, nullptr},
      {"bitmap offset past the end", "UFNT" + LE32s(1) + Def('A', 0xFFFFFFF0u, 3, 2) + bitmap6, 1, false,
       "glyph U+0041 lies outside the font file"},
      {"bitmap running past the end", "UFNT" + LE32s(1) + Def('A', 20, 3, 3) + bitmap6, 1, false,
       "glyph U+0041 lies outside the font file"},
      {"sound glyph", "UFNT" + LE32s(1) + Def('A', 20, 3, 2) + bitmap6, 1, true, nullptr},
      {"empty glyph", "UFNT" + LE32s(1) + Def('A', 20, 3, 0), 1, true, nullptr},
  };
  for (From from : kBothWays) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " from " + WayName(from));
    ASSERT_TRUE(box.WriteFile(kKWLibLog, ""));
    EXPECT_EQ(Load(from, "bad.ufnt", c.bytes), c.loads);
    EXPECT_EQ(KeepsSource(from), c.loads == 1);
    // A rejected file leaves the handle at 0, not the -1 of a file that could not be opened.
    if (!c.loads) {
      UCFont zero{};
      EXPECT_EQ(memcmp(&font, &zero, sizeof font), 0) << "record not cleared";
    }
    tFontDataUC *g = FMUC_GetGlyphData(&font, A.c_str(), nullptr);
    EXPECT_EQ(g != nullptr, c.hasA);
    // The empty glyph is found but has no pixels to compare.
    if (g && g->Height) {
      EXPECT_EQ(std::string((const char *)g->GlyphData, 6), bitmap6);
    }
    // Read after the lookup, so a message from either the load or the lookup is seen, and a sound
    // file must be silent in both.
    std::string log = box.ReadFile(kKWLibLog);
    if (c.log) {
      EXPECT_NE(log.find(std::string("FontManager UC: ") + c.log), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "");
    }
    // Also runs after rejected loads, so freeing a cleared record must be harmless.
    FMUC_FreeFontFile(&font);
    EXPECT_EQ(SimLiveHeapBlocks(), heapBefore);
  }
  }
}

// A full heap at each of the font manager's allocations: what loading gives,
// what the record keeps, the log line, and whether glyph 'A' can be had, from
// a file and from memory.
TEST_F(LoadTest, AFullHeapIsLoggedAndLeavesNothingBehind) {
  struct Case {
    const char *fault;
    int loads;
    bool keepsSource;
    bool hasA;
    const char *log;
  };
  // The number picks which allocation fails: the definition table, the glyph cache, or the bitmap
  // at the first lookup. The third therefore still loads. The second fails the load but keeps the
  // file or image in the record, so the caller has to free it even after a 0.
  static const Case kCases[] = {
      {"memalloc:1", 0, false, false, "failed to allocate %d bytes for the FontDef table of 'Calibri_12.ufnt'"},
      {"memalloc:2", 0, true, false, "failed to allocate %d bytes for the FontCache table of 'Calibri_12.ufnt'"},
      {"memalloc:3", 1, true, false, "failed to reserve %d bytes for a glyph"},
  };
  const std::string bytes = StandardFontBytes("Calibri_12.ufnt");
  FileFont file = ReadUfnt(bytes);
  const FileGlyph &a = file.glyphs.at('A');
  for (From from : kBothWays) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.fault) + " from " + WayName(from));
    ASSERT_TRUE(box.WriteFile(kKWLibLog, ""));
    ASSERT_TRUE(SimSetFault(c.fault));
    EXPECT_EQ(Load(from, "Calibri_12.ufnt", bytes), c.loads);
    EXPECT_EQ(KeepsSource(from), c.keepsSource);
    EXPECT_EQ(FMUC_GetGlyphData(&font, "A", nullptr) != nullptr, c.hasA);
    // Cleared only after the lookup, since the third allocation happens there and not in the load.
    SimClearFaults();
    char line[200];
    // The size the log must name: 12 bytes for each definition, one cache record for each glyph,
    // or one byte for each pixel of 'A'. It fills the %d of the expected line.
    int size = strstr(c.fault, ":1") ? (int)file.count * 12
               : strstr(c.fault, ":2") ? (int)(file.count * sizeof(tFontDataUC))
                                       : a.width * a.height;
    snprintf(line, sizeof line, c.log, size);
    std::string log = box.ReadFile(kKWLibLog);
    EXPECT_NE(log.find(std::string("FontManager UC: ") + line), std::string::npos) << log;
    FMUC_FreeFontFile(&font);
    EXPECT_EQ(SimLiveHeapBlocks(), heapBefore);
  }
  }
}
