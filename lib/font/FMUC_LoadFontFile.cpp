// Opens a UFNT font file and reads its glyph definitions; glyph bitmaps are
// read later, one at a time, on first use.
#include "lib/font/font.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "lib/bytes/bytes.h"
#include "lib/font/font_impl.h"
#include "lib/path/path.h"
#include "lib/trace/trace.h"
#include "platform/boxfile.h"

// Gives up on a font whose header is unusable: file closed, record cleared.
static int RejectHeader(UCFont *Font, const char *name) {
  close(Font->FileHandle);
  Font->FileHandle = 0;
  LogEntryKWLibPrintf(1, "FontManager UC: '%s' has invalid header", name);
  return 0;
}

// Clears the record and loads Name (reduced to its file-name part) from the
// font folder. 1 on success. 0 for a null or empty name or record; for a file
// that does not open (logged, shown on screen, the record keeps the failed
// handle -1); for a bad magic or a count of definitions the file cannot hold
// (logged, record cleared); for a failed table allocation (logged).
int FMUC_LoadFontFile(const char *Name, UCFont *Font) {
  if (Font) memset(Font, 0, sizeof *Font);
  if (!Name || !Name[0] || !Font) return 0;

  char name[PATH_MAX_BOX];
  ConvertPathType(Name, name, PATH_KIND_NAME);
  char boxPath[PATH_MAX_BOX];
  int fits = name[0] && snprintf(boxPath, sizeof boxPath, "%s%s", FONT_FOLDER, name) < (int)sizeof boxPath;
  Font->FileHandle = fits ? BoxOpen(boxPath, O_RDONLY, 0) : -1;
  if (Font->FileHandle < 0) {
    char text[PATH_MAX_BOX + 32];
    snprintf(text, sizeof text, "failed to load %s", name[0] ? name : Name);
    LogEntryKWLibPrintf(1, "FontManager UC: %s", text);
    FontShowMissing(text);
    return 0;
  }

  byte header[UFNT_HEADER_SIZE];
  if (!FontReadAll(Font->FileHandle, header, sizeof header) ||
      memcmp(header + UFNT_OFF_MAGIC, UFNT_MAGIC, sizeof UFNT_MAGIC) != 0) {
    return RejectHeader(Font, name);
  }
  // A hostile count must not size a table beyond what the file holds.
  dword count = GetLE32(header + UFNT_OFF_COUNT);
  uint64_t size = FontFileSize(Font->FileHandle);
  if (size < UFNT_HEADER_SIZE || count > (size - UFNT_HEADER_SIZE) / UFNT_DEF_SIZE || count > 0x7FFFFFFFu / UFNT_DEF_SIZE) {
    return RejectHeader(Font, name);
  }
  Font->NrDefs = (int32_t)count;
  if (count == 0) return 1;

  dword defBytes = count * (dword)UFNT_DEF_SIZE;
  Font->FontDef = (byte *)FMUC_ReserveMemory("FMUC_LoadFontFile FontDef", defBytes);
  if (!Font->FontDef) {
    close(Font->FileHandle);
    Font->FileHandle = 0;
    Font->NrDefs = 0;
    LogEntryKWLibPrintf(1, "FontManager UC: failed to allocate %d bytes for the FontDef table of '%s'",
                        (int)defBytes, name);
    return 0;
  }
  if (!FontReadAll(Font->FileHandle, Font->FontDef, defBytes)) {
    FMUC_FreeMemory("FMUC_LoadFontFile FontDef", Font->FontDef);
    Font->FontDef = nullptr;
    Font->NrDefs = 0;
    return RejectHeader(Font, name);
  }

  Font->NrCached = 0;
  dword cacheBytes = count * (dword)sizeof(tFontDataUC);
  Font->GlyphCache = (tFontDataUC *)FMUC_ReserveMemory("FMUC_LoadFontFile GlyphCache", cacheBytes);
  if (!Font->GlyphCache) {
    LogEntryKWLibPrintf(1, "FontManager UC: failed to allocate %d bytes for the FontCache table of '%s'",
                        (int)cacheBytes, name);
    return 0;
  }
  return 1;
}
