// Closes the information box and puts back the menu pixels under it.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDMenuInfoBoxDestroyNoOSDUpdate(void) {
  if (InfoBoxOSDRgn) TAP_Osd_Delete(InfoBoxOSDRgn);
  InfoBoxOSDRgn = 0;
  if (InfoBoxSaveArea) {
    if (OSDRgn) {
      TAP_Osd_RestoreBox(OSDRgn, (dword)InfoBoxSaveAreaX, (dword)InfoBoxSaveAreaY, _InfoBox_Gd.width,
                         _InfoBox_Gd.height, InfoBoxSaveArea);
    }
    TAP_MemFree(InfoBoxSaveArea);
    InfoBoxSaveArea = nullptr;
  }
  OSDMenuFreeStdFonts();
}
