// Search for the previous item the selection may rest on.
#include "lib/osdmenu/osdmenu_impl.h"

// From CurrentSelection - 1 backwards, wrapping to the last item when the
// level wraps; -1 for a negative index without wrap-around, no items, no
// selectable item, or when the start is reached without wrap.
int OSDMenuFindPreviousSelectableEntry(int CurrentSelection) {
  MenuLevel *m = OSDMenuLevel();
  if (CurrentSelection < 0 && !m->ScrollLoop) return -1;
  if (m->NrItems <= 0 || m->Item == nullptr) return -1;
  int any = 0;
  for (int i = 0; i < m->NrItems && !any; i++) any = m->Item[i].Selectable != 0;
  if (!any) return -1;
  int i = CurrentSelection - 1;
  if (i >= m->NrItems) i = m->NrItems - 1;
  for (;;) {
    if (i < 0) {
      if (!m->ScrollLoop) return -1;
      i = m->NrItems - 1;
    }
    if (m->Item[i].Selectable) return i;
    i--;
  }
}
