// The key hints: icon, then its text.
#include "lib/osdmenu/osdmenu_impl.h"

// Draws the current level's hints in array order, each text starting two pixels past its icon;
// without an OSD region nothing is drawn.
void OSDDrawButtons(void) {
  if (OSDRgn == 0) return;
  const MenuLevel *m = OSDMenuLevel();
  for (int i = 0; i < m->NrButtons; i++) {
    const MenuButton *b = &m->Buttons[i];
    TAP_Osd_PutGd(OSDRgn, b->X, b->Y, b->pButtonGd, true);
    OSDMenuText(OSDRgn, (dword)(b->X + b->pButtonGd->width + 2), (dword)b->Y, 670, b->Text, b->Color, 0,
                m->Font[MENUFONT_Buttons], 0, ALIGN_LEFT);
  }
}
