// Width of a text in a standard font.
#include "lib/osdmenu/osdmenu_impl.h"

dword OSDMenuGetW(const char *Text, byte FontSize) {
  if (FontSize != 10 && FontSize != 12 && FontSize != 14 && FontSize != 16 && FontSize != 20) return 0;
  return OSDMenuTextWidth(Text, OSDMenuFontOfSize(FontSize));
}
