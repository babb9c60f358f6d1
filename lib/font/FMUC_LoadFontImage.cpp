// Loads a UFNT font that is already in memory, through the same parser as a
// font file; glyph bitmaps are copied from the image on first use.
#include "lib/font/font.h"

#include <string.h>

#include "lib/font/font_impl.h"

// Clears the record and parses the Size bytes at Image. 1 on success; 0 for a
// null image or record; for a bad header or a count of definitions the image
// cannot hold (logged with Name, record cleared); for a failed table
// allocation (logged).
int FMUC_LoadFontImage(const char *Name, const byte *Image, dword Size, UCFont *Font) {
  if (Font) memset(Font, 0, sizeof *Font);
  if (!Image || !Font) return 0;
  Font->Image = Image;
  Font->ImageSize = Size;
  return FontLoadTables(Font, Name ? Name : "");
}
