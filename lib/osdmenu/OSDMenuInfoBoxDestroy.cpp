// Closes the information box, commits the screen and gives the display back
// to the firmware when no menu remains.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDMenuInfoBoxDestroy(void) {
  int wasOpen = InfoBoxOSDRgn != 0;
  OSDMenuInfoBoxDestroyNoOSDUpdate();
  TAP_Osd_Sync();
  // Only a box that left the normal display mode returns to it.
  if (wasOpen && OSDRgn == 0) TAP_EnterNormal();
}
