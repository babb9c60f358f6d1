// The level's logo graphic, when it has one.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDDrawLogo(void) {
  const MenuLevel *m = OSDMenuLevel();
  if (OSDRgn == 0 || m->pLogoGd == nullptr) return;
  TAP_Osd_PutGd(OSDRgn, m->LogoX, m->LogoY, m->pLogoGd, false);
}
