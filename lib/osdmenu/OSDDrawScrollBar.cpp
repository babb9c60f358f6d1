// The scroll bar right of the list: blank up to ten items, else a knob that
// travels from the first item to the last.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDDrawScrollBar(void) {
  if (OSDRgn == 0) return;
  const MenuLevel *m = OSDMenuLevel();
  if (m->NrItems < OSDMENU_LINES + 1) {
    TAP_Osd_PutGd(OSDRgn, OSDMENU_SCROLL_X, OSDMENU_SCROLL_Y, &_ScrollBarInvisible_Gd, false);
    return;
  }
  TAP_Osd_PutGd(OSDRgn, OSDMENU_SCROLL_X, OSDMENU_SCROLL_Y, &_ScrollBarVisible_Gd, false);
  int y = OSDMENU_KNOB_Y0 + m->CurrentSelection * OSDMENU_KNOB_TRAVEL / (m->NrItems - 1);
  TAP_Osd_PutGd(OSDRgn, OSDMENU_KNOB_X, y, &_ScrollBarKnob_Gd, false);
}
