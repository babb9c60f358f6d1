// Starts a new list menu on the current level.
#include <string.h>

#include "lib/osdmenu/osdmenu_impl.h"

// Resets the level's record and then fills in its defaults, so items and buttons are added after
// this call. It draws nothing: OSDMenuUpdate creates a new region, because OSDRgn is 0 on return.
void OSDMenuInitialize(dword AllowScrollingOfLongText, dword HasValueColumn, dword NumberedItems,
                       dword ScrollLoop, const char *TitleLeft, const char *TitleRight) {
  MenuLevel *m = OSDMenuLevel();
  // Items of an earlier menu on this level are given back before the record is cleared.
  if (m->Item) TAP_MemFree(m->Item);
  // Also zeroes the button count, the selection and the logo, so every non-zero default has to be
  // set below this line.
  memset(m, 0, sizeof *m);
  for (int r = 0; r < OSDMENU_BUTTON_ROWS; r++) m->ButtonXStart[r] = OSDMENU_BUTTON_X0;
  if (OSDRgn) {
    TAP_Osd_Delete(OSDRgn);
    OSDRgn = 0;
  }
  OSDMenuLoadStdFonts();
  m->AllowScrollingOfLongText = AllowScrollingOfLongText;
  m->HasValueColumn = HasValueColumn;
  m->NumberedItems = NumberedItems;
  m->ScrollLoop = ScrollLoop;
  m->ValueXPos = OSDMENU_VALUE_X;
  m->hasValueArrows = 0;
  m->Item = (MenuItem *)TAP_MemAlloc(OSDMENU_ITEM_STEP * sizeof(MenuItem));
  // On failure MaxItems stays 0, which makes the first OSDMenuItemAdd try to allocate again.
  if (m->Item) {
    memset(m->Item, 0, OSDMENU_ITEM_STEP * sizeof(MenuItem));
    m->MaxItems = OSDMENU_ITEM_STEP;
  }
  m->Font[MENUFONT_Title] = &OSDMenuFont_20;
  m->Font[MENUFONT_Subtitle] = &OSDMenuFont_16;
  m->Font[MENUFONT_LineNumbers] = &OSDMenuFont_14;
  m->Font[MENUFONT_Names] = &OSDMenuFont_14;
  m->Font[MENUFONT_Values] = &OSDMenuFont_14;
  m->Font[MENUFONT_Buttons] = &OSDMenuFont_12;
  m->Font[MENUFONT_Memo] = &OSDMenuFont_14;
  OSDMenuCopyText(m->TitleLeft, TitleLeft, sizeof m->TitleLeft);
  OSDMenuCopyText(m->TitleRight, TitleRight, sizeof m->TitleRight);
  m->OSDMenuDisplayMode = 0;
  // Shared by all levels; OSDMenuButtonAdd copies it into each button, so a later change affects
  // only buttons added afterwards.
  ButtonColor = 0xFFE6E6FA;
}
