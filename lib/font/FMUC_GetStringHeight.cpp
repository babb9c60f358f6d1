// Height of a text in a font.
#include "lib/font/font.h"

// The tallest glyph among the characters of Text; 0 for a null or empty text,
// a null font or a text without glyphs.
dword FMUC_GetStringHeight(const char *Text, UCFont *Font) {
  if (!Text || !Font) return 0;
  dword height = 0;
  while (*Text) {
    byte len = 1;
    tFontDataUC *glyph = FMUC_GetGlyphData(Font, Text, &len);
    if (glyph && glyph->Height > height) height = glyph->Height;
    Text += len ? len : 1;
  }
  return height;
}
