// Removes the message window.
#include "lib/osdmenu/osdmenu_impl.h"

void EndMessageWin(void) {
  if (kwl_rgn) {
    TAP_Osd_Delete(kwl_rgn);
    kwl_rgn = 0;
  }
  TAP_Osd_Sync();
}
