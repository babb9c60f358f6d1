// Width of a text in a standard font.
#include "lib/osdmenu/osdmenu_impl.h"

dword OSDMenuGetW(const char *Text, byte FontSize) {
  if (Text == nullptr) return 0;
  if (FontSize != 10 && FontSize != 12 && FontSize != 14 && FontSize != 16 && FontSize != 20) return 0;
  int w = TAP_Osd_GetW(Text, 0, OSDMenuPlatformFont(FontSize));
  return w > 0 ? (dword)w : 0;
}
