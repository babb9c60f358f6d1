// Releases the standard fonts once neither menu nor information box is shown.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDMenuFreeStdFonts(void) {
  if (OSDRgn || InfoBoxOSDRgn) return;
  for (const OSDMenuStdFontFile &f : OSDMenuStdFontFiles) FMUC_FreeFontFile(f.font);
}
