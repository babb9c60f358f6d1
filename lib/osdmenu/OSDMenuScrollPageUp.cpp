// Moves the selection a page up: first to the top visible line, then ten up.
#include "lib/osdmenu/osdmenu_impl.h"

// The nearest selectable item at or above index; -1 when there is none.
static int SelectableAtOrAbove(const MenuLevel *m, int index) {
  if (index >= m->NrItems) index = m->NrItems - 1;
  for (int i = index; i >= 0; i--) {
    if (m->Item[i].Selectable) return i;
  }
  return -1;
}

int OSDMenuScrollPageUp(void) {
  MenuLevel *m = OSDMenuLevel();
  if (m->Item == nullptr || m->NrItems <= 0) return -1;
  int i;
  if (m->CurrentSelection == 0 && m->ScrollLoop) {
    i = OSDMenuFindPreviousSelectableEntry(0);
  } else if (m->CurrentSelection != m->CurrentTopIndex) {
    i = SelectableAtOrAbove(m, m->CurrentTopIndex);
  } else {
    int from = m->CurrentSelection - OSDMENU_LINES;
    i = SelectableAtOrAbove(m, from < 0 ? 0 : from);
  }
  if (i >= 0) m->CurrentSelection = i;
  return i;
}
