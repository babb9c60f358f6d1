// Title and, after it, the subtitle of the current level.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDDrawTitle(void) {
  if (OSDRgn == 0) return;
  const MenuLevel *m = OSDMenuLevel();
  OSDMenuText(OSDRgn, 53, 37, 658, m->TitleLeft, 0xFFE6E6FA, 0, m->Font[MENUFONT_Title], 0, ALIGN_LEFT);
  dword x = OSDMenuTextWidth(m->TitleLeft, m->Font[MENUFONT_Title]) + 58;
  OSDMenuText(OSDRgn, x, 49, 658, m->TitleRight, 0xFF666666, 0, m->Font[MENUFONT_Subtitle], 1, ALIGN_RIGHT);
}
