// Draws a text in a standard font, 3 pixels above the given line.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDMenuPutS(word rgn, dword x, dword y, dword MaxX, const char *Str, dword fgColor,
                 dword bgColor, byte FontSize, byte Overflow, byte Align) {
  if (FontSize != 10 && FontSize != 12 && FontSize != 14 && FontSize != 16 && FontSize != 20) return;
  OSDMenuText(rgn, x, y >= 3 ? y - 3 : 0, MaxX, Str, fgColor, bgColor, OSDMenuFontOfSize(FontSize), Overflow,
              Align);
}
