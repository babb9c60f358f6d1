// Helpers shared inside the menu framework: the current level, the fonts by
// size, and the builder of the built-in graphics.
#pragma once

#include "lib/osdmenu/osdmenu.h"

// Fixed geometry of the list screen.
constexpr int OSDMENU_LIST_X = 60;
constexpr int OSDMENU_LIST_Y = 96;
constexpr int OSDMENU_LIST_W = 600;
constexpr int OSDMENU_LIST_H = 367;
constexpr int OSDMENU_LINE_Y0 = 99;
constexpr int OSDMENU_LINE_STEP = 37;
constexpr int OSDMENU_SCROLL_X = 662;
constexpr int OSDMENU_SCROLL_Y = 95;
constexpr int OSDMENU_KNOB_X = 663;
constexpr int OSDMENU_KNOB_Y0 = 108;
constexpr int OSDMENU_KNOB_TRAVEL = 321;
constexpr int OSDMENU_TILE_W = 100;
constexpr int OSDMENU_VALUE_X = 350;
constexpr int OSDMENU_BUTTON_X0 = 55;
constexpr dword OSDMENU_INFOBOX_TEXT_COLOR = 0xFFC0C0C0;
constexpr dword OSDMENU_INFOBOX_TITLE_COLOR = 0xFFE89211;

// The firmware's OSD map (FIS_vOsdMap): one record per region number.
//   OFFSET SIZE CONTENT  (little-endian)
//   0      2    x
//   2      2    y
//   4      2    width
//   6      2    height
//   8      8    firmware's own
constexpr size_t OSDMAP_X = 0;
constexpr size_t OSDMAP_Y = 2;
constexpr size_t OSDMAP_W = 4;
constexpr size_t OSDMAP_H = 6;
constexpr size_t OSDMAP_RECORD_SIZE = 16;
constexpr int OSDMAP_REGIONS = 256;  // region numbers the map has room for
static_assert(OSDMAP_H + 2 <= OSDMAP_RECORD_SIZE, "OSD map record");

inline MenuLevel *OSDMenuLevel(void) { return &Menu[CurrentMenuLevel]; }

// The standard font of a pixel size (10, 12, 14, 16, 18, 20); null for others.
UCFont *OSDMenuFontOfSize(int size);
// The seven standard fonts with their file names, smallest first.
struct OSDMenuStdFontFile {
  UCFont *font;
  const char *name;
  int size;  // pixels
};
extern const OSDMenuStdFontFile OSDMenuStdFontFiles[OSDMENU_FONTS];
// Text in a standard font. A font that could not be loaded (the user has
// been told) is stood in for by the platform's font of about its size, so that
// a menu stays readable.
void OSDMenuText(word rgn, dword x, dword y, dword maxX, const char *text, dword fg, dword bg, UCFont *font,
                 byte overflow, byte align);
dword OSDMenuTextWidth(const char *text, UCFont *font);

// Copies src (null: empty) into dst of size bytes, cut after the last whole
// character that fits (a character being a valid UTF-8 sequence or else one
// byte), so that a long text never ends in half a character.
void OSDMenuCopyText(char *dst, const char *src, size_t size);

// One graphic built at load time: runs of equal pixels per row, from a
// painter that gives the pixel at (x, y).
typedef dword (*OSDMenuPainter)(int x, int y, int w, int h, const void *ctx);
// Encodes w x h pixels into out (room for cap bytes); the number of bytes, 0
// when they do not fit.
size_t OSDMenuEncodeGd(byte *out, size_t cap, int w, int h, OSDMenuPainter paint, const void *ctx);
