// Loads the standard fonts that are not loaded yet, smallest first. A font
// that failed keeps its negative handle and is not tried again until the
// fonts are freed.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDMenuLoadStdFonts(void) {
  for (const OSDMenuStdFontFile &f : OSDMenuStdFontFiles) {
    if (f.font->FileHandle == 0) FMUC_LoadFontFile(f.name, f.font);
  }
}
