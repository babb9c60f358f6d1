// Closes the list menu and frees its items.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDMenuDestroy(void) {
  MenuLevel *m = OSDMenuLevel();
  if (OSDRgn) {
    TAP_Osd_Delete(OSDRgn);
    OSDRgn = 0;
    TAP_Osd_Sync();
    if (OSDMenuSelectionBarRgn) TAP_Osd_Delete(OSDMenuSelectionBarRgn);
    OSDMenuSelectionBarRgn = 0;
    OSDMenuLastCursor = 2;
    // The display mode was left when the region was made.
    if (InfoBoxOSDRgn == 0) TAP_EnterNormal();
  }
  if (m->Item) TAP_MemFree(m->Item);
  m->Item = nullptr;
  m->NrItems = 0;
  m->MaxItems = 0;
  OSDMenuFreeStdFonts();
}
