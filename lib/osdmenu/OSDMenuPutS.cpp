// Draws a text in a standard font, 3 pixels above the given line.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDMenuPutS(word rgn, dword x, dword y, dword MaxX, const char *Str, dword fgColor,
                 dword bgColor, byte FontSize, byte Overflow, byte Align) {
  if (Str == nullptr || Str[0] == '\0' || x >= MaxX) return;
  if (FontSize != 10 && FontSize != 12 && FontSize != 14 && FontSize != 16 && FontSize != 20) return;
  dword top = y >= 3 ? y - 3 : 0;
  // Both shortening modes end the text with the platform's ellipsis.
  TAP_Osd_PutS(rgn, x, top, MaxX, Str, fgColor, bgColor, 0, OSDMenuPlatformFont(FontSize),
               Overflow ? 1 : 0, Align);
}
