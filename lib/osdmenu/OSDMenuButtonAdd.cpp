// Appends a key hint to one of the three button rows.
#include "lib/osdmenu/osdmenu_impl.h"

// Places each hint to the right of the one before it in its row, using a start position the level
// keeps per row.
void OSDMenuButtonAdd(dword Line, dword ButtonIcon, const TYPE_GrData *pButtonGd, const char *Text) {
  static const int kRowY[OSDMENU_BUTTON_ROWS] = {0, 487, 511, 535};
  MenuLevel *m = OSDMenuLevel();
  if (Line < 1 || Line > 3 || Text == nullptr || m->NrButtons >= OSDMENU_MAX_BUTTONS) return;
  const TYPE_GrData *gd = OSDMenuGetIconPointer(ButtonIcon, pButtonGd);
  if (gd == nullptr) return;
  MenuButton *b = &m->Buttons[m->NrButtons];
  b->X = m->ButtonXStart[Line];
  b->Y = kRowY[Line];
  b->pButtonGd = gd;
  b->Color = ButtonColor;
  OSDMenuCopyText(b->Text, Text, sizeof b->Text);
  // Measured from the stored, possibly cut text: a row at x 60 with a 30-pixel icon and 50-pixel
  // text moves on to 148.
  m->ButtonXStart[Line] += gd->width + (int)OSDMenuGetW(b->Text, 12) + 8;
  m->NrButtons++;
}
