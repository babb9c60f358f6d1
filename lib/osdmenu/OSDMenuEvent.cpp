// Key handling of the menu framework. An open information box takes every
// event; otherwise the list menu takes its scroll keys.
#include "lib/osdmenu/osdmenu_impl.h"

int OSDMenuEvent(word *event, dword *param1, dword *param2) {
  (void)param2;
  if (InfoBoxOSDRgn) {
    if (event && *event == EVT_KEY) {
      if (param1 && *param1 == RKEY_Exit) {
        OSDMenuInfoBoxDestroy();
        *param1 = 0;
      }
      return 1;
    }
    if (event == nullptr || *event == EVT_IDLE) {
      if (InfoBoxTimeOut != OSDMENU_NO_TIMEOUT && TAP_GetTick() > InfoBoxTimeOut) OSDMenuInfoBoxDestroy();
    }
    return 0;
  }
  if (OSDRgn == 0 || event == nullptr || param1 == nullptr || *event != EVT_KEY) return 0;
  const MenuLevel *m = OSDMenuLevel();
  switch (*param1) {
    case RKEY_Up: OSDMenuScrollUp(); break;
    case RKEY_Down: OSDMenuScrollDown(); break;
    case RKEY_PageUp:
      // With value arrows the side keys change values: they belong to the caller.
      if (m->hasValueArrows) return 0;
      OSDMenuScrollPageUp();
      break;
    case RKEY_PageDown:
      if (m->hasValueArrows) return 0;
      OSDMenuScrollPageDown();
      break;
    case RKEY_Rewind:
    case RKEY_Prev: OSDMenuScrollPageUp(); break;
    case RKEY_Forward:
    case RKEY_Next: OSDMenuScrollPageDown(); break;
    default: return 0;
  }
  OSDMenuUpdate(0);
  *param1 = 0;
  return 1;
}
