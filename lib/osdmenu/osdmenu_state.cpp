// State of the menu framework: the menu levels, the regions of menu,
// information box, selection-bar tile and message window, and the fonts.
#include "lib/osdmenu/osdmenu.h"

MenuLevel Menu[OSDMENU_LEVELS];
int CurrentMenuLevel = 0;
word OSDRgn = 0;
dword ButtonColor = 0xFFE6E6FA;
word InfoBoxOSDRgn = 0;
dword InfoBoxTimeOut = OSDMENU_NO_TIMEOUT;
byte *InfoBoxSaveArea = nullptr;
int InfoBoxSaveAreaX = 0;
int InfoBoxSaveAreaY = 0;
word OSDMenuSelectionBarRgn = 0;
int OSDMenuLastCursor = 2;
word kwl_rgn = 0;

UCFont OSDMenuFont_10;
UCFont OSDMenuFont_12;
UCFont OSDMenuFont_14;
UCFont OSDMenuFont_16;
UCFont OSDMenuFont_18;
UCFont OSDMenuFont_20;
UCFont OSDMenuFont_20B;
