// The menu framework: full-screen list menus (title, ten lines with selection
// bar and scroll bar, key hints) and centred information boxes on the 720 x 576
// OSD, the keys that drive them, the drawing of their parts, a message window
// that needs no font files, and checked variants of three OSD calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "lib/font/font.h"
#include "platform/tap.h"

// ---------------------------------------------------------------- limits
constexpr int OSDMENU_LEVELS = 5;
constexpr int OSDMENU_ITEM_STEP = 30;      // item storage starts with and grows by this many
constexpr int OSDMENU_MAX_BUTTONS = 20;
constexpr int OSDMENU_BUTTON_ROWS = 4;     // rows 1 to 3 are used
constexpr int OSDMENU_LINES = 10;          // visible lines of a list
constexpr size_t OSDMENU_ITEM_TEXT = 128;  // name and value, 127 bytes and the terminator
constexpr size_t OSDMENU_TEXT = 256;       // title, subtitle, button texts
constexpr int OSDMENU_FONTS = 7;
constexpr dword OSDMENU_NO_TIMEOUT = 0xFFFFFFFF;

// Roles of the level's fonts, in the order of MenuLevel::Font.
enum : int {
  MENUFONT_Title = 0,
  MENUFONT_Subtitle,
  MENUFONT_LineNumbers,
  MENUFONT_Names,
  MENUFONT_Values,
  MENUFONT_Buttons,
  MENUFONT_Memo,
};

// ---------------------------------------------------------------- records
struct MenuItem {
  char Name[OSDMENU_ITEM_TEXT];
  char Value[OSDMENU_ITEM_TEXT];
  const TYPE_GrData *NameIcon;
  const TYPE_GrData *ValueIcon;
  dword ColorPatch;  // non-zero: a 50 x 18 swatch of this colour in the value column
  dword TextColor;
  dword Selectable;
  dword ValueArrows;
  dword ID;
  int32_t LineNumber;  // shown instead of the position when 0 or more
};

struct MenuButton {
  int32_t X;
  int32_t Y;
  const TYPE_GrData *pButtonGd;
  dword Color;
  char Text[OSDMENU_TEXT];
};

struct MenuLevel {
  MenuItem *Item;
  int32_t NrItems;
  int32_t MaxItems;
  int32_t CurrentSelection;
  int32_t CurrentTopIndex;
  dword AllowScrollingOfLongText;  // the first option flag; kept, never read
  dword HasValueColumn;
  int32_t ValueXPos;
  dword ScrollLoop;
  dword NumberedItems;
  dword hasValueArrows;
  MenuButton Buttons[OSDMENU_MAX_BUTTONS];
  int32_t NrButtons;
  int32_t ButtonXStart[OSDMENU_BUTTON_ROWS];
  char TitleLeft[OSDMENU_TEXT];
  char TitleRight[OSDMENU_TEXT];
  int32_t LogoX;
  int32_t LogoY;
  const TYPE_GrData *pLogoGd;
  int32_t OSDMenuDisplayMode;
  UCFont *Font[OSDMENU_FONTS];
};

// ---------------------------------------------------------------- state
extern MenuLevel Menu[OSDMENU_LEVELS];
extern int CurrentMenuLevel;
extern word OSDRgn;               // menu region, 0 while no menu is shown
extern dword ButtonColor;
extern word InfoBoxOSDRgn;        // information box region, 0 while closed
extern dword InfoBoxTimeOut;      // tick after which the box closes; all bits: never
extern byte *InfoBoxSaveArea;     // the menu's pixels under the box
extern int InfoBoxSaveAreaX;
extern int InfoBoxSaveAreaY;
extern word OSDMenuSelectionBarRgn;  // off-screen tile of the selection bar
extern int OSDMenuLastCursor;        // 2: the tile must be rebuilt, 0: built
extern word kwl_rgn;                 // message window region, 0 while none is shown

// The standard fonts ("Calibri_10.ufnt" ... "Calibri_20B.ufnt"); a record whose
// file handle is 0 is not loaded.
extern UCFont OSDMenuFont_10, OSDMenuFont_12, OSDMenuFont_14, OSDMenuFont_16, OSDMenuFont_18,
    OSDMenuFont_20, OSDMenuFont_20B;

// ---------------------------------------------------------------- built-in graphics
extern const TYPE_GrData _InfoBox_Gd;                   // 380 x 190
extern const TYPE_GrData _SelectionBar_Blue_100x34_Gd;  // 100 x 34
extern const TYPE_GrData _ScrollBarVisible_Gd;          // 16 x 368
extern const TYPE_GrData _ScrollBarInvisible_Gd;        // 16 x 368
extern const TYPE_GrData _ScrollBarKnob_Gd;             // 14 x 20
extern const TYPE_GrData _pfeil_l_Gd;                   // 10 x 15
extern const TYPE_GrData _pfeil_r_Gd;                   // 10 x 15
constexpr int OSDMENU_BUILTIN_ICONS = 56;
// The key icons of icon numbers 1 to 56 (index 0 is icon 1, "0"; 16 is icon 17,
// "exit"), built when the program is loaded, and their names.
extern TYPE_GrData OSDMenuButtonGd[OSDMENU_BUILTIN_ICONS];
extern const char *const OSDMenuButtonNames[OSDMENU_BUILTIN_ICONS];
constexpr int OSDMENU_ICON_OWN = 57;  // the caller's own graphic

// ---------------------------------------------------------------- list menus
// Prepares the current level for a new list menu: empty item list of 30, the
// four flags, title and subtitle (null = empty, each cut to the whole
// characters within 255 bytes), fonts loaded; an open menu region is deleted.
void OSDMenuInitialize(dword AllowScrollingOfLongText, dword HasValueColumn, dword NumberedItems,
                       dword ScrollLoop, const char *TitleLeft, const char *TitleRight);
// Appends an item (texts cut to the whole characters within 127 bytes, value
// may be null); 1 on success, 0 for a null or empty name or when the storage
// cannot grow.
int OSDMenuItemAdd(const char *Name, const char *Value, const TYPE_GrData *pNameIconGd,
                   const TYPE_GrData *pValueIconGd, dword Selectable, dword ValueArrows, dword ID);
// Appends a key hint to row 1, 2 or 3; nothing for another row, an icon number
// without graphic, a null text or when 20 buttons exist.
void OSDMenuButtonAdd(dword Line, dword ButtonIcon, const TYPE_GrData *pButtonGd, const char *Text);
// The graphic of an icon number: 1-56 built in, 57 the caller's, else null.
const TYPE_GrData *OSDMenuGetIconPointer(dword ButtonIcon, const TYPE_GrData *pUserDefinedGd);
// Creates the menu region when needed and draws the menu; commits the OSD
// unless SuppressOSDSync is set.
void OSDMenuUpdate(dword SuppressOSDSync);
// Offers a firmware event (pointers to code and parameters, any may be null).
// 1 when the menu consumed it (the key in *param1 is then 0) or an open
// information box received it; else 0.
int OSDMenuEvent(word *event, dword *param1, dword *param2);
// Closes the menu and frees its items.
void OSDMenuDestroy(void);
// 1 while the menu region exists.
int OSDMenuIsVisible(void);
// Selection moves; each returns the index found or -1 (the selection stays).
int OSDMenuScrollUp(void);
int OSDMenuScrollDown(void);
int OSDMenuScrollPageUp(void);
int OSDMenuScrollPageDown(void);
// The next / previous selectable item from index, with the level's wrap-around;
// -1 when there is none (see the bodies for the edges).
int OSDMenuFindNextSelectableEntry(int CurrentSelection);
int OSDMenuFindPreviousSelectableEntry(int CurrentSelection);

// ---------------------------------------------------------------- information box
// Shows or refreshes the centred box; Timeout in ticks, 0 for none.
void OSDMenuInfoBoxShow(const char *Title, const char *Text, dword Timeout);
int OSDMenuInfoBoxIsVisible(void);
// Closes the box and commits the OSD / closes it without committing.
void OSDMenuInfoBoxDestroy(void);
void OSDMenuInfoBoxDestroyNoOSDUpdate(void);

// ---------------------------------------------------------------- fonts and text
void OSDMenuLoadStdFonts(void);
// Nothing while the menu or the information box is shown.
void OSDMenuFreeStdFonts(void);
// Width of the text in the standard font of that size (10, 12, 14, 16, 20); 0 otherwise.
dword OSDMenuGetW(const char *Text, byte FontSize);
// Draws the text 3 pixels above y in the standard font of that size; other
// sizes draw nothing. Overflow 0 cuts, 1 ellipsis at the end, 2 at the start;
// alignment 0 left, 1 centred between x and MaxX, 2 right.
void OSDMenuPutS(word rgn, dword x, dword y, dword MaxX, const char *Str, dword fgColor,
                 dword bgColor, byte FontSize, byte Overflow, byte Align);

// ---------------------------------------------------------------- drawing of the parts
void OSDDrawBackground(void);
void OSDDrawTitle(void);
void OSDDrawLogo(void);
void OSDDrawButtons(void);
void OSDDrawScrollBar(void);
void OSDDrawList(void);
// The selection bar at (x, y): whole 100-pixel tiles, then the rest of a tile.
void OSDMenuDrawCursor(dword x, dword y, dword w);

// ---------------------------------------------------------------- message window
// Up to two lines under a title, centred, in the platform's font; Delay in
// ticks (0 leaves the window open).
void ShowMessageWin(const char *title, const char *lpMessage1, const char *lpMessage2, dword dwDelay);
// content: null-terminated list, title first (may be null). x >= 720 / y >= 576
// centre; FntSize 0-2 (larger counts as 2); align as TAP_Osd_PutS.
void ShowMessageWindow(char **content, dword pos_x, dword pos_y, byte fntSize, byte align,
                       dword bdcolor, dword titlecolor, dword msgcolor, dword bgcolor, dword delay);
void EndMessageWin(void);

// ---------------------------------------------------------------- checked OSD calls
// Each logs a warning to KWLib.log for every argument outside the bounds
// (nothing when caller is null) and returns the platform call's result.
int TAP_Osd_Create_Chk(const char *Comment, dword x, dword y, dword w, dword h, byte lPlane,
                       dword lOsdFlag);
int TAP_Osd_FillBox_Chk(const char *Comment, word rgn, dword x, dword y, dword w, dword h,
                        dword color);
int TAP_Osd_Copy_Chk(const char *Comment, word srcRgnNum, word dstRgnNum, dword srcX, dword srcY,
                     dword w, dword h, dword dstX, dword dstY, bool sprite);
// Region size from the firmware's OSD map; 0 when the map is not available.
dword GetOSDRegionWidth(word Region);
dword GetOSDRegionHeight(word Region);
int isOSDRegionAlive(word Region);
