// Releases a font: its cached glyphs, both tables and the file.
#include "lib/font/font.h"

#include <string.h>
#include <unistd.h>

// Frees every cached bitmap and both tables, closes an open file and clears
// the record, so that the next load starts afresh. Nothing for a null record.
void FMUC_FreeFontFile(UCFont *Font) {
  if (!Font) return;
  if (Font->GlyphCache) {
    for (int32_t i = 0; i < Font->NrCached; i++) {
      FMUC_FreeMemory("FMUC_FreeFontFile", Font->GlyphCache[i].GlyphData);
    }
    FMUC_FreeMemory("FMUC_FreeFontFile", Font->GlyphCache);
  }
  FMUC_FreeMemory("FMUC_FreeFontFile", Font->FontDef);
  if (Font->FileHandle > 0) close(Font->FileHandle);
  memset(Font, 0, sizeof *Font);
}
