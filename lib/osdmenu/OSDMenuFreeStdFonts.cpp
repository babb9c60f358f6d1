// Releases the standard fonts once neither menu nor information box is shown.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDMenuFreeStdFonts(void) {
  if (OSDRgn || InfoBoxOSDRgn) return;
  OSDMenuStdFont *const fonts[] = {&OSDMenuFont_10, &OSDMenuFont_12, &OSDMenuFont_14, &OSDMenuFont_16,
                                   &OSDMenuFont_18, &OSDMenuFont_20, &OSDMenuFont_20B};
  for (OSDMenuStdFont *f : fonts) f->Loaded = 0;
}
