// The progress window (two text lines and a bar) and the four-line quick menu
// below it: drawn off screen, then copied to a visible region with a fade for the
// window and a slide for the menu.
#pragma once

#include "platform/tap.h"

// ---------------------------------------------------------------- geometry
constexpr int OSD_W = 398;
constexpr int OSD_H = 48;
constexpr int MENU_W = 398;
constexpr int MENU_H = 120;
constexpr int OSD_TEXT_X = 15;
constexpr int OSD_LINE1_Y = 6;
constexpr int OSD_LINE2_Y = 20;
constexpr int OSD_CLIP_X = 382;
constexpr int OSD_BAR_X = 15;
constexpr int OSD_BAR_Y = 36;
constexpr int OSD_BAR_H = 6;
constexpr int OSD_BAR_W = 368;  // width at 100 %
constexpr int MENU_LINE_Y = 20;
constexpr int MENU_LINE_STEP = 20;
constexpr int MENU_SLOTS = 10;
constexpr int MENU_TEXT_CHARS = 29;  // characters a menu slot keeps
// Bytes of a slot: 29 characters of up to four bytes each, a leading
// character-table selector of up to three bytes and the terminator.
constexpr int MENU_TEXT_SIZE = 4 * MENU_TEXT_CHARS + 4;
constexpr int OSD_NAME_CHARS = 49;  // characters of the recording's name on line 2

// ---------------------------------------------------------------- graphics
extern const TYPE_GrData _OSD_back_Gd;   // 398 x 48 window background
extern const TYPE_GrData _Menu_back_Gd;  // 398 x 120 menu background

// ---------------------------------------------------------------- state
extern int OsdX;
extern int OsdY;
extern dword TextColor;
extern dword BarColor;
extern byte Transparency;
extern word OsdRgn;
extern word OsdMemRgn;
extern word MenuRgn;
extern word MenuMemRgn;
extern unsigned NrMenuItems;
extern char MenuParameter[MENU_SLOTS][MENU_TEXT_SIZE];
extern char MenuValue[MENU_SLOTS][MENU_TEXT_SIZE];

// ---------------------------------------------------------------- window
// Position only for values >= 0, both colours always, transparency only when
// above 0; takes effect at the next drawing.
void SetupOSD(int x, int y, dword textColor, dword barColor, int transparency);
// Redraws the window image (null or empty lines are left out, no bar at 0 %)
// and puts it on screen when the window is visible.
void UpdateOSD(const char *line1, const char *line2, int percent);
// Opens the window with a fade-in; nothing when it is open or was never drawn.
void ShowOSD(void);
// Closes the menu and the window with a fade-out; nothing when it is closed.
void HideOSD(void);
// 1 while the window region exists.
int isOSDVisible(void);
// Closes everything and frees both off-screen images.
void TerminateOSD(void);
// Redraws the window with the standard progress texts (file i of n and its
// name cut to 49 characters); skipped when neither the percentage nor the
// texts changed since it last drew the window, unless force is set. A
// negative percent keeps the bar as last drawn (0 when none was).
void UpdateOsdFileInfo(int percent, int force);

// ---------------------------------------------------------------- quick menu
void DrawMenu(void);
// Shows the menu below the window (slides in the first time); nothing while
// the window is closed or no menu image exists.
void ShowMenu(void);
// Slides the menu up under the window and removes it; nothing when closed.
void HideMenu(void);
// 1 while the menu region exists.
int isMenuVisible(void);
void ClearMenu(void);
// Copy at most 29 characters (never part of one) into line 'line' (from 0)
// and redraw the image; a line outside the ten slots is ignored.
void SetMenuParameter(int line, const char *text);
void SetMenuValue(int line, const char *text);

// ---------------------------------------------------------------- file list
// Opens the menu of the recordings still to do: the process list's lines from
// the one being processed on (none while CurrentFileToProcess is -1), with an
// Exit hint; an empty menu when the list cannot be read.
void FileListShow(void);

// ---------------------------------------------------------------- text
// The window and the menu draw their UTF-8 texts as stored in the menus'
// standard font of size 14 (the platform font's face and size) when it loads,
// else through the platform's 8-bit Latin font. 1 while it is loaded; tried
// once until TerminateOSD frees it, and only when its file is there.
int LoadOSDFont(void);
// Width in pixels of a text in the font the window draws with.
int OSDTextWidth(const char *text);
// Called once the language strings are loaded: without the Unicode font, a
// menu language with a text beyond Latin-1 would lose its letters on screen,
// so all texts are loaded again in the fallback language alone (no screen
// mixes two languages). Nothing when the font loads or FallbackLang < 0.
void FitLanguageToOSDFont(const char *LangFile, dword NrStrings, int FallbackLang, const char *AppName);
// The UTF-8 text in the 8-bit character set of the platform's font, in a static
// buffer of 1024 bytes (longer texts are converted from their first whole
// characters within 1023 bytes); null for null.
char *UTFtoANSI(const char *text);
