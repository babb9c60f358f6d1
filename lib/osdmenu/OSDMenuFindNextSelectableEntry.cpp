// Search for the next item the selection may rest on.
#include "lib/osdmenu/osdmenu_impl.h"

// From CurrentSelection + 1 on, wrapping to 0 when the level wraps. At or past
// the last item without wrap-around the index comes back unchanged; -1 when
// there are no items, none is selectable, or the end is reached without wrap.
int OSDMenuFindNextSelectableEntry(int CurrentSelection) {
  MenuLevel *m = OSDMenuLevel();
  if (CurrentSelection >= m->NrItems - 1 && !m->ScrollLoop) return CurrentSelection;
  if (m->NrItems <= 0 || m->Item == nullptr) return -1;
  int any = 0;
  for (int i = 0; i < m->NrItems && !any; i++) any = m->Item[i].Selectable != 0;
  if (!any) return -1;
  int i = CurrentSelection + 1;
  if (i < 0) i = 0;
  for (;;) {
    if (i >= m->NrItems) {
      if (!m->ScrollLoop) return -1;
      i = 0;
    }
    if (m->Item[i].Selectable) return i;
    i++;
  }
}
