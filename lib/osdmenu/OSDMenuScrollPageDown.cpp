// Moves the selection a page down: first to the last visible line, then ten down.
#include "lib/osdmenu/osdmenu_impl.h"

int OSDMenuScrollPageDown(void) {
  MenuLevel *m = OSDMenuLevel();
  if (m->Item == nullptr || m->NrItems <= 0) return -1;
  int i;
  if (m->CurrentSelection == m->NrItems - 1 && m->ScrollLoop) {
    i = OSDMenuFindNextSelectableEntry(-1);
  } else {
    int step = m->CurrentSelection == m->CurrentTopIndex + OSDMENU_LINES - 1 ? 18 : 8;
    int from = m->CurrentTopIndex + step;
    if (from > m->NrItems - 2) from = m->NrItems - 2;
    i = OSDMenuFindNextSelectableEntry(from);
  }
  if (i >= 0) m->CurrentSelection = i;
  return i;
}
