// Glyph lookup: the cache first, then the font's definitions, reading the
// bitmap from the file on first use.
#include "lib/font/font.h"

#include <unistd.h>

#include "lib/bytes/bytes.h"
#include "lib/font/font_impl.h"
#include "lib/text/text.h"
#include "lib/trace/trace.h"

// The cache entry of the character at Text, or null (null font or text, empty
// text, a byte below 0x20 or 0x80..0x9F, no definition, a bitmap outside the
// file or one that cannot be read or allocated). *Length (may be null) gets the
// character's length in bytes, 1 for the bytes that never have a glyph.
tFontDataUC *FMUC_GetGlyphData(UCFont *Font, const char *Text, byte *Length) {
  if (Length) *Length = 0;
  if (!Font || !Text || !Text[0]) return nullptr;
  byte first = (byte)Text[0];
  if (first < 0x20 || (first >= 0x80 && first <= 0x9F)) {
    if (Length) *Length = 1;
    return nullptr;
  }
  byte len = 1;
  dword unicode = UTF8ToUTF32(Text, &len);
  if (Length) *Length = len;
  if (!Font->GlyphCache || !Font->FontDef || Font->FileHandle <= 0) return nullptr;

  for (int32_t i = 0; i < Font->NrCached; i++) {
    if (Font->GlyphCache[i].Unicode == unicode) return &Font->GlyphCache[i];
  }
  const byte *def = FontFindDef(Font, unicode);
  // Each code point is cached once, so N entries suffice, unless a file names
  // one code point twice: its second definition is never reached.
  if (!def || Font->NrCached >= Font->NrDefs) return nullptr;

  dword offset = GetLE32(def + UFNT_DEF_OFF_BITMAP);
  word width = GetLE16(def + UFNT_DEF_OFF_WIDTH);
  word height = GetLE16(def + UFNT_DEF_OFF_HEIGHT);
  dword size = (dword)width * height;
  byte *bitmap = nullptr;
  if (size) {
    // A bitmap that would lie beyond the end of the file is not a glyph.
    if ((uint64_t)offset + size > FontFileSize(Font->FileHandle)) {
      LogEntryKWLibPrintf(1, "FontManager UC: glyph U+%04X lies outside the font file", (unsigned)unicode);
      return nullptr;
    }
    bitmap = (byte *)FMUC_ReserveMemory("FMUC_GetGlyphData GlyphData", size);
    if (!bitmap) {
      LogEntryKWLibPrintf(1, "FontManager UC: failed to reserve %d bytes for a glyph", (int)size);
      return nullptr;
    }
    if (lseek(Font->FileHandle, (off_t)offset, SEEK_SET) != (off_t)offset ||
        !FontReadAll(Font->FileHandle, bitmap, size)) {
      FMUC_FreeMemory("FMUC_GetGlyphData GlyphData", bitmap);
      LogEntryKWLibPrintf(1, "FontManager UC: failed to read glyph U+%04X", (unsigned)unicode);
      return nullptr;
    }
  }
  tFontDataUC *entry = &Font->GlyphCache[Font->NrCached];
  entry->Unicode = unicode;
  entry->GlyphData = bitmap;
  entry->Width = width;
  entry->Height = height;
  Font->NrCached++;
  return entry;
}
