// Width of a text in a font.
#include "lib/font/font.h"

// Sum of the widths of the characters that have a glyph, diacritical marks
// excluded (they sit over the preceding letter); 0 for a null or empty text
// or a null font.
dword FMUC_GetStringWidth(const char *Text, UCFont *Font) {
  if (!Text || !Font) return 0;
  dword width = 0;
  while (*Text) {
    byte len = 1;
    tFontDataUC *glyph = FMUC_GetGlyphData(Font, Text, &len);
    if (glyph && !FMUC_IsDiacriticalMark(glyph->Unicode)) width += glyph->Width;
    Text += len ? len : 1;
  }
  return width;
}
