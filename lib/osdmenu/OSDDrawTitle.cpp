// Title and, after it, the subtitle of the current level.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDDrawTitle(void) {
  if (OSDRgn == 0) return;
  const MenuLevel *m = OSDMenuLevel();
  OSDMenuPutS(OSDRgn, 53, 37, 658, m->TitleLeft, 0xFFE6E6FA, 0, (byte)m->Font[MENUFONT_Title], 0, ALIGN_LEFT);
  dword x = OSDMenuGetW(m->TitleLeft, (byte)m->Font[MENUFONT_Title]) + 58;
  OSDMenuPutS(OSDRgn, x, 49, 658, m->TitleRight, 0xFF666666, 0, (byte)m->Font[MENUFONT_Subtitle], 1,
              ALIGN_RIGHT);
}
