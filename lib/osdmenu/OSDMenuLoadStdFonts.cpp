// Loads the standard fonts that are not loaded yet, smallest first.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDMenuLoadStdFonts(void) {
  OSDMenuStdFont *const fonts[] = {&OSDMenuFont_10, &OSDMenuFont_12, &OSDMenuFont_14, &OSDMenuFont_16,
                                   &OSDMenuFont_18, &OSDMenuFont_20, &OSDMenuFont_20B};
  // Texts are drawn in the platform's own fonts for now, which are always there.
  for (OSDMenuStdFont *f : fonts) {
    if (!f->Loaded) f->Loaded = 1;
  }
}
