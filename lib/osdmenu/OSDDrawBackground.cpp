// The menu's dark background and the line above the key hints.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDDrawBackground(void) {
  if (OSDRgn == 0) return;
  TAP_Osd_Draw3dBoxFill(OSDRgn, 0, 0, OSD_SCREEN_W, OSD_SCREEN_H, 0xFF101010, 0xFF101010, 0xFF101010);
  TAP_Osd_FillBox(OSDRgn, 50, 479, 614, 2, 0xFF808080);
}
