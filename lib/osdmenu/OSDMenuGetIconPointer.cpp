// Maps an icon number to its key graphic.
#include "lib/osdmenu/osdmenu_impl.h"

const TYPE_GrData *OSDMenuGetIconPointer(dword ButtonIcon, const TYPE_GrData *pUserDefinedGd) {
  if (ButtonIcon >= 1 && ButtonIcon <= (dword)OSDMENU_BUILTIN_ICONS) return &OSDMenuButtonGd[ButtonIcon - 1];
  if (ButtonIcon == (dword)OSDMENU_ICON_OWN) return pUserDefinedGd;
  return nullptr;
}
