// The ten list lines of the current level: selection bar or separator, line
// number, name with its icon, and the value column.
#include <stdio.h>

#include "lib/osdmenu/osdmenu_impl.h"

// Repaints the whole list area from the current level's state. Column offsets are measured first,
// then the area is cleared, and each line is laid down as bar or separator, number, name and
// value. Later drawing covers earlier drawing, so that order matters.
static const dword kGrey = 0xFF80808C;

void OSDDrawList(void) {
  if (OSDRgn == 0) return;
  MenuLevel *m = OSDMenuLevel();
  // Any other display mode leaves the region untouched.
  if (m->OSDMenuDisplayMode != 0) return;

  // Widths are taken over all items, not just the ten visible ones, so the text columns do not
  // shift while scrolling. A widest value graphic of 50 gives an offset of 58 and puts value texts
  // at ValueXPos + 103.
  int nameIconW = 0, valueIconW = 0;
  for (int i = 0; m->Item && i < m->NrItems; i++) {
    const MenuItem *it = &m->Item[i];
    if (it->NameIcon && it->NameIcon->width > nameIconW) nameIconW = it->NameIcon->width;
    // A colour patch takes precedence over an icon, here and when drawn below.
    int vw = it->ColorPatch ? 50 : (it->ValueIcon ? it->ValueIcon->width : 0);
    if (vw > valueIconW) valueIconW = vw;
  }
  int nameIconOffset = nameIconW ? nameIconW + 8 : 0;
  int valueIconOffset = valueIconW ? valueIconW + 8 : 0;

  TAP_Osd_Draw3dBoxFill(OSDRgn, OSDMENU_LIST_X, OSDMENU_LIST_Y, OSDMENU_LIST_W, OSDMENU_LIST_H, 0xFF1E1E1E,
                        0xFF1E1E1E, 0xFF1E1E1E);

  static const MenuItem kEmpty = {};
  for (int i = 0; i < OSDMENU_LINES; i++) {
    int index = m->CurrentTopIndex + i;
    int y = OSDMENU_LINE_Y0 + OSDMENU_LINE_STEP * i;
    // Lines past the last item are drawn as empty, unselectable items.
    const MenuItem *it = (m->Item && index < m->NrItems) ? &m->Item[index] : &kEmpty;
    // The address of kEmpty marks lines past the end, so a selection there gets no bar.
    if (index == m->CurrentSelection && it != &kEmpty) {
      OSDMenuDrawCursor(OSDMENU_LIST_X, (dword)(95 + OSDMENU_LINE_STEP * i), OSDMENU_LIST_W);
      if (m->HasValueColumn && it->ValueArrows) {
        TAP_Osd_PutGd(OSDRgn, m->ValueXPos + 20, 105 + OSDMENU_LINE_STEP * i, &_pfeil_l_Gd, true);
        TAP_Osd_PutGd(OSDRgn, 640, 105 + OSDMENU_LINE_STEP * i, &_pfeil_r_Gd, true);
      }
    } else {
      TAP_Osd_DrawRectangle(OSDRgn, OSDMENU_LIST_X, (dword)(130 + OSDMENU_LINE_STEP * i), OSDMENU_LIST_W, 2,
                            1, 0xFF101010);
    }
    dword colour = it->Selectable ? it->TextColor : kGrey;
    dword nameRight = m->HasValueColumn ? (dword)m->ValueXPos : 645;

    int nameX = 76;
    if (m->NumberedItems) {
      // A negative LineNumber means the one-based position is shown.
      int number = it->LineNumber >= 0 ? it->LineNumber : index + 1;
      // Lines past the end show no number.
      if (it == &kEmpty) number = -1;
      int right = 120;
      nameX = 121;
      // Each line sizes its own number column: 7 is printed as "07" and its name starts at 101,
      // 250 moves the name to 111, 1000 to 121.
      int shown = number >= 0 ? number : index + 1;
      if (shown < 100) {
        right = 100;
        nameX = 101;
      } else if (shown < 1000) {
        right = 110;
        nameX = 111;
      }
      if (number >= 0) {
        char text[16];
        snprintf(text, sizeof text, "%2.2d", number);
        OSDMenuText(OSDRgn, 71, (dword)(y + 2), (dword)right, text, colour, 0,
                    m->Font[MENUFONT_LineNumbers], 0, ALIGN_LEFT);
      }
    }
    // Centres the icon on y + 13; a height of 20 starts it at y + 3.
    if (it->NameIcon) TAP_Osd_PutGd(OSDRgn, nameX, y + 13 - it->NameIcon->height / 2, it->NameIcon, true);
    OSDMenuText(OSDRgn, (dword)(nameX + nameIconOffset), (dword)(y + 2), nameRight, it->Name, colour, 0,
                m->Font[MENUFONT_Names], 1, ALIGN_LEFT);
    if (m->HasValueColumn) {
      OSDMenuText(OSDRgn, (dword)(m->ValueXPos + valueIconOffset + 45), (dword)(y + 2), 645, it->Value, colour,
                  0, m->Font[MENUFONT_Values], 1, ALIGN_LEFT);
      if (it->ColorPatch) {
        // The patch is forced opaque; since 0 means no patch, black needs a nonzero top byte.
        TAP_Osd_FillBox(OSDRgn, (dword)(m->ValueXPos + 45), (dword)(y + 5), 50, 18, it->ColorPatch | 0xFF000000);
        TAP_Osd_DrawRectangle(OSDRgn, (dword)(m->ValueXPos + 45), (dword)(y + 5), 50, 18, 1, 0xFFC0C0C0);
      } else if (it->ValueIcon) {
        TAP_Osd_PutGd(OSDRgn, m->ValueXPos + 45, y + 13 - it->ValueIcon->height / 2, it->ValueIcon, true);
      }
    }
  }
}
