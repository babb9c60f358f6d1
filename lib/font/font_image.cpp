// A font's image, in a file or in memory, and the one parser of its header and
// glyph definitions that loading from either uses.
#include "lib/font/font_impl.h"

#include <string.h>
#include <unistd.h>

#include "lib/bytes/bytes.h"
#include "lib/trace/trace.h"

uint64_t FontImageSize(const UCFont *font) {
  if (font->Image) return font->ImageSize;
  return FontFileSize(font->FileHandle);
}

int FontReadAt(const UCFont *font, uint64_t offset, void *buffer, size_t size) {
  if (font->Image) {
    if (offset > font->ImageSize || size > font->ImageSize - offset) return 0;
    memcpy(buffer, font->Image + offset, size);
    return 1;
  }
  if (font->FileHandle <= 0 || lseek(font->FileHandle, (off_t)offset, SEEK_SET) != (off_t)offset) return 0;
  return FontReadAll(font->FileHandle, buffer, size);
}

// Closes the file or lets go of the image in memory.
static void DropImage(UCFont *font) {
  if (font->FileHandle > 0) close(font->FileHandle);
  font->FileHandle = 0;
  font->Image = nullptr;
  font->ImageSize = 0;
}

// Gives up on a font whose header is unusable: image dropped, record cleared.
static int RejectHeader(UCFont *font, const char *name) {
  DropImage(font);
  LogEntryKWLibPrintf(1, "FontManager UC: '%s' has invalid header", name);
  return 0;
}

int FontLoadTables(UCFont *font, const char *name) {
  byte header[UFNT_HEADER_SIZE];
  if (!FontReadAt(font, 0, header, sizeof header) ||
      memcmp(header + UFNT_OFF_MAGIC, UFNT_MAGIC, sizeof UFNT_MAGIC) != 0) {
    return RejectHeader(font, name);
  }
  // A hostile count must not size a table beyond what the image holds.
  dword count = GetLE32(header + UFNT_OFF_COUNT);
  uint64_t size = FontImageSize(font);
  if (size < UFNT_HEADER_SIZE || count > (size - UFNT_HEADER_SIZE) / UFNT_DEF_SIZE ||
      count > 0x7FFFFFFFu / UFNT_DEF_SIZE) {
    return RejectHeader(font, name);
  }
  font->NrDefs = (int32_t)count;
  if (count == 0) return 1;

  dword defBytes = count * (dword)UFNT_DEF_SIZE;
  font->FontDef = (byte *)FMUC_ReserveMemory("FMUC_LoadFontFile FontDef", defBytes);
  if (!font->FontDef) {
    DropImage(font);
    font->NrDefs = 0;
    LogEntryKWLibPrintf(1, "FontManager UC: failed to allocate %d bytes for the FontDef table of '%s'",
                        (int)defBytes, name);
    return 0;
  }
  if (!FontReadAt(font, UFNT_OFF_DEFS, font->FontDef, defBytes)) {
    FMUC_FreeMemory("FMUC_LoadFontFile FontDef", font->FontDef);
    font->FontDef = nullptr;
    font->NrDefs = 0;
    return RejectHeader(font, name);
  }

  font->NrCached = 0;
  dword cacheBytes = count * (dword)sizeof(tFontDataUC);
  font->GlyphCache = (tFontDataUC *)FMUC_ReserveMemory("FMUC_LoadFontFile GlyphCache", cacheBytes);
  if (!font->GlyphCache) {
    LogEntryKWLibPrintf(1, "FontManager UC: failed to allocate %d bytes for the FontCache table of '%s'",
                        (int)cacheBytes, name);
    return 0;
  }
  return 1;
}
