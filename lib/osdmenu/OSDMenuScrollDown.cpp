// Moves the selection to the next selectable item.
#include "lib/osdmenu/osdmenu_impl.h"

int OSDMenuScrollDown(void) {
  MenuLevel *m = OSDMenuLevel();
  int i = OSDMenuFindNextSelectableEntry(m->CurrentSelection);
  if (i >= 0) m->CurrentSelection = i;
  return i;
}
