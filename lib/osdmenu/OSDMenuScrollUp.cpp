// Moves the selection to the previous selectable item.
#include "lib/osdmenu/osdmenu_impl.h"

int OSDMenuScrollUp(void) {
  MenuLevel *m = OSDMenuLevel();
  int i = OSDMenuFindPreviousSelectableEntry(m->CurrentSelection);
  if (i >= 0) m->CurrentSelection = i;
  return i;
}
