// Draws the current list menu, creating its full-screen region first.
#include "lib/osdmenu/osdmenu_impl.h"

static int AnySelectable(const MenuLevel *m, int from, int to) {
  for (int i = from; i < to; i++) {
    if (m->Item[i].Selectable) return 1;
  }
  return 0;
}

// Keeps the selection inside the ten visible lines. Lines that cannot be
// selected stay in view at the start; at the end the window shows the last ten
// items unless that would leave the selection above it.
static void RecomputeTopIndex(MenuLevel *m) {
  int sel = m->CurrentSelection, n = m->NrItems;
  if (m->Item == nullptr || n <= 0) {
    m->CurrentTopIndex = 0;
    return;
  }
  if (sel < m->CurrentTopIndex) {
    m->CurrentTopIndex = AnySelectable(m, 0, sel) ? sel : 0;
  } else if (sel > m->CurrentTopIndex + OSDMENU_LINES - 1) {
    if (sel == n - 1 || AnySelectable(m, sel + 1, n)) {
      m->CurrentTopIndex = sel - (OSDMENU_LINES - 1);
    } else {
      m->CurrentTopIndex = n - OSDMENU_LINES;
      if (m->CurrentTopIndex > sel) m->CurrentTopIndex = sel;
    }
  }
  if (m->CurrentTopIndex < 0) m->CurrentTopIndex = 0;
}

void OSDMenuUpdate(dword SuppressOSDSync) {
  if (OSDRgn == 0) {
    int rgn = TAP_Osd_Create(0, 0, OSD_SCREEN_W, OSD_SCREEN_H, 0, 0);
    if (rgn <= 0) return;
    OSDRgn = (word)rgn;
    if (InfoBoxOSDRgn == 0) TAP_ExitNormal();
  }
  OSDDrawBackground();
  OSDDrawTitle();
  OSDDrawLogo();
  OSDDrawButtons();
  RecomputeTopIndex(OSDMenuLevel());
  OSDDrawScrollBar();
  OSDDrawList();
  if (!SuppressOSDSync) TAP_Osd_Sync();
}
