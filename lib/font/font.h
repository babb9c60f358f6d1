// The Unicode font manager: anti-aliased texts from UFNT font files in
// "/mnt/hd/ProgramFiles/Settings/Fonts/", glyphs loaded one at a time on first
// use and cached until the font is freed, blended into the OSD pixels read
// back from the screen. Texts may be UTF-8 or 8-bit broadcast text.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- UFNT file layout
// All integers little-endian, offsets from the start of the file.
//
//   OFFSET  SIZE    CONTENT
//   0       4       magic "UFNT"
//   4       4       N: number of glyph definitions (unsigned)
//   8       12 x N  glyph definitions (any order)
//   any     w x h   glyph bitmaps, each where its definition says
//
// Glyph definition (12 bytes):
//   OFFSET  SIZE    CONTENT
//   0       4       code point (Unicode scalar value)
//   4       4       bitmap offset from the start of the file
//   8       2       width in pixels, also the advance to the next character
//   10      2       height in rows
//
// A bitmap is width x height coverage bytes, row by row from the top:
// 0 transparent, 255 full foreground, values between blend in proportion.
// All glyphs of a font share one top line and one cell height.
constexpr char UFNT_MAGIC[4] = {'U', 'F', 'N', 'T'};
constexpr size_t UFNT_OFF_MAGIC = 0;
constexpr size_t UFNT_OFF_COUNT = 4;
constexpr size_t UFNT_OFF_DEFS = 8;
constexpr size_t UFNT_HEADER_SIZE = 8;
static_assert(UFNT_OFF_COUNT + 4 == UFNT_HEADER_SIZE && UFNT_OFF_DEFS == UFNT_HEADER_SIZE,
              "UFNT header is 8 bytes");

constexpr size_t UFNT_DEF_OFF_CODEPOINT = 0;
constexpr size_t UFNT_DEF_OFF_BITMAP = 4;
constexpr size_t UFNT_DEF_OFF_WIDTH = 8;
constexpr size_t UFNT_DEF_OFF_HEIGHT = 10;
constexpr size_t UFNT_DEF_SIZE = 12;
static_assert(UFNT_DEF_OFF_HEIGHT + 2 == UFNT_DEF_SIZE, "glyph definition is 12 bytes");

// Folder of the font files (a box path; mapped with BoxPath before use).
constexpr char FONT_FOLDER[] = "/mnt/hd/ProgramFiles/Settings/Fonts/";

// ---------------------------------------------------------------- records
// One loaded glyph: appended to a font's cache on first use, never removed.
struct tFontDataUC {
  dword Unicode;     // code point
  byte *GlyphData;   // Width x Height coverage bytes (null when the glyph is empty)
  word Width;
  word Height;
};

// One font. FileHandle 0: not loaded from a file. A font whose file could not
// be opened keeps the failed handle (-1) and no tables until it is freed. A
// font loaded from memory has no file (0) and reads its glyphs from Image.
struct UCFont {
  int32_t FileHandle;         // open font file
  int32_t NrDefs;             // N
  byte *FontDef;              // the N glyph definitions as in the file (12 bytes each)
  int32_t NrCached;           // glyphs in the cache
  tFontDataUC *GlyphCache;    // room for N entries
  const byte *Image;          // the whole font in memory (the caller's), or null
  dword ImageSize;            // its bytes
};

// Blended colour (red, green, blue) per coverage 0..254 for the current
// foreground over the current opaque background (FM_InitAlphaLUT).
constexpr int ALPHA_LUT_ENTRIES = 256;
extern byte AlphaLUT[ALPHA_LUT_ENTRIES][3];

// Overflow modes and alignments of FMUC_PutStringAA.
enum : int { FM_OVERFLOW_CUT = 0, FM_OVERFLOW_ELLIPSIS_END = 1, FM_OVERFLOW_ELLIPSIS_START = 2 };
enum : int { FM_ALIGN_LEFT = 0, FM_ALIGN_CENTER = 1, FM_ALIGN_RIGHT = 2 };

// ---------------------------------------------------------------- memory
// TAP_MemAlloc / TAP_MemFree with a caller label (for diagnostics).
void *FMUC_ReserveMemory(const char *Requester, dword Size);
void FMUC_FreeMemory(const char *Requester, void *Pointer);

// ---------------------------------------------------------------- fonts
// Clears the record and loads the font file Name (any folder part ignored)
// from FONT_FOLDER; 1 on success. 0 for a null/empty name or null record, a
// missing file (logged and shown on screen), a bad header or a failed table
// allocation (logged).
int FMUC_LoadFontFile(const char *Name, UCFont *Font);
// Clears the record and loads the font from the Size bytes at Image, which
// must stay in place until the font is freed; glyph bitmaps are copied from it
// on first use, as from a file. 1 on success; 0 for a null image or record, a
// bad header or a failed table allocation (logged as for a file, with Name,
// which may be null).
int FMUC_LoadFontImage(const char *Name, const byte *Image, dword Size, UCFont *Font);
// Frees every glyph bitmap and both tables, closes the file, clears the record
// (a font image in memory stays the caller's).
void FMUC_FreeFontFile(UCFont *Font);

// ---------------------------------------------------------------- glyphs and metrics
// The cache entry of the character at Text, loading its glyph on first use;
// null for a null font or text, an empty text, a character without glyph or a
// glyph that cannot be read. *Length (may be null) gets the character's bytes.
tFontDataUC *FMUC_GetGlyphData(UCFont *Font, const char *Text, byte *Length);
// Sum of the widths of the characters that have a glyph, marks excluded; 0 for
// a null or empty text or a null font.
dword FMUC_GetStringWidth(const char *Text, UCFont *Font);
// Tallest glyph among the characters; 0 as above.
dword FMUC_GetStringHeight(const char *Text, UCFont *Font);
// 1 for marks drawn over the preceding letter without room of their own.
int FMUC_IsDiacriticalMark(dword Unicode);
// Start of the next UTF-8 character after the one at Text (null for null).
char *FMUC_FindNextUTF8(const char *Text);
// Steps back from Text over continuation bytes 0x80..0xBF to a character's start
// (null for null). The caller guarantees a start byte before Text.
char *FMUC_FindUTF8Start(const char *Text);

// ---------------------------------------------------------------- drawing
// Draws Text into region Rgn at (X, Y) up to column RightLimit: overflow mode
// FM_OVERFLOW_* (other values: nothing when too long), alignment FM_ALIGN_*.
// A background of 0 or with alpha byte 0 is transparent (blends into the
// existing pixels). Factor scales every blended colour channel (1.0 normally).
void FMUC_PutStringAA(word Rgn, dword X, dword Y, dword RightLimit, const char *Text, dword ForeColor,
                      dword BackColor, UCFont *Font, byte OverflowMode, byte Alignment, float Factor);

// ---------------------------------------------------------------- blending
// One 8-bit channel: coverage 0 gives Back, 255 Fore, else
// ((255 - c) * Back + c * Fore) >> 8, times Factor, limited to 255.
byte FM_AlphaBlend(byte Coverage, byte Fore, byte Back, float Factor);
// FM_AlphaBlend on red, green and blue of two ARGB colours: 0x00RRGGBB.
dword FM_AlphaBlendRGB(byte Coverage, dword Fore, dword Back, float Factor);
// Fills AlphaLUT for coverage 0..254 with Fore blended over Back.
void FM_InitAlphaLUT(dword Fore, dword Back, float Factor);
