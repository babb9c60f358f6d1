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

OSDMenuStdFont OSDMenuFont_10 = {10, "Calibri_10.ufnt", 0};
OSDMenuStdFont OSDMenuFont_12 = {12, "Calibri_12.ufnt", 0};
OSDMenuStdFont OSDMenuFont_14 = {14, "Calibri_14.ufnt", 0};
OSDMenuStdFont OSDMenuFont_16 = {16, "Calibri_16.ufnt", 0};
OSDMenuStdFont OSDMenuFont_18 = {18, "Calibri_18.ufnt", 0};
OSDMenuStdFont OSDMenuFont_20 = {20, "Calibri_20.ufnt", 0};
OSDMenuStdFont OSDMenuFont_20B = {20, "Calibri_20B.ufnt", 0};
