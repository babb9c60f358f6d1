// Anti-aliased text output: the text is shortened to fit if asked, the screen
// rectangle under it is read back once, the glyphs are blended into it in
// memory and the rectangle is written back in one call.
#include "lib/font/font.h"

#include <string.h>

#include "lib/font/font_impl.h"
#include "lib/text/text.h"

static const char kEllipsis[] = "...";

// Start of the last character of text (never before text), or text when empty.
static char *LastCharStart(char *text) {
  size_t len = strlen(text);
  if (len == 0) return text;
  char *p = text + len - 1;
  while (p > text && (byte)*p >= 0x80 && (byte)*p <= 0xBF) p--;
  return p;
}

// Width of the character at p in the text's width (marks and characters
// without glyph count 0); *len gets its length.
static int CharWidth(UCFont *font, const char *p, byte *len) {
  byte l = 1;
  tFontDataUC *g = FMUC_GetGlyphData(font, p, &l);
  *len = l ? l : 1;
  return (g && !FMUC_IsDiacriticalMark(g->Unicode)) ? g->Width : 0;
}

// Removes characters from the end of text while x + extra + its width lies
// beyond limit, and at the start of the text. The width is taken as the
// text measures it, so a mark or a character without glyph neither ends the
// shortening nor takes away room it never had.
static void CutEnd(UCFont *font, char *text, int x, int extra, int limit) {
  int end = x + extra + (int)FMUC_GetStringWidth(text, font);
  while (end > limit && text[0]) {
    char *last = LastCharStart(text);
    byte len;
    end -= CharWidth(font, last, &len);
    *last = '\0';
  }
}

// Removes characters from the start while the text overflows (a removed
// letter takes its marks with it), then puts "..." in front.
static void CutStart(UCFont *font, char *text, int x, int limit) {
  int end = x + (int)FMUC_GetStringWidth(kEllipsis, font) + (int)FMUC_GetStringWidth(text, font);
  char *p = text;
  while (end > limit && *p) {
    byte len;
    end -= CharWidth(font, p, &len);
    p += len;
    while (*p) {
      byte l = 1;
      tFontDataUC *g = FMUC_GetGlyphData(font, p, &l);
      if (!g || !FMUC_IsDiacriticalMark(g->Unicode)) break;
      p += l ? l : 1;
    }
  }
  size_t rest = strlen(p);
  memmove(text + sizeof kEllipsis - 1, p, rest + 1);
  memcpy(text, kEllipsis, sizeof kEllipsis - 1);
}

// Blends one glyph into the box (boxW x boxH pixels) with its left column at col.
static void BlendGlyph(dword *box, int boxW, int boxH, const tFontDataUC *g, int col, dword fore,
                       bool opaque, float factor) {
  if (!g->GlyphData) return;
  dword alpha = fore & 0xFF000000u;
  byte lastC = 0;
  dword lastBack = 0, lastResult = 0;
  bool haveLast = false;
  for (int row = 0; row < g->Height && row < boxH; row++) {
    for (int c = 0; c < g->Width; c++) {
      int bx = col + c;
      if (bx < 0 || bx >= boxW) continue;
      byte cov = g->GlyphData[(size_t)row * g->Width + c];
      if (cov == 0) continue;
      dword *px = &box[(size_t)row * boxW + bx];
      if (cov == 255) {
        *px = fore;
      } else if (opaque) {
        *px = alpha | ((dword)AlphaLUT[cov][0] << 16) | ((dword)AlphaLUT[cov][1] << 8) | AlphaLUT[cov][2];
      } else {
        if (!haveLast || cov != lastC || *px != lastBack) {
          lastC = cov;
          lastBack = *px;
          lastResult = FM_AlphaBlendRGB(cov, fore, *px, factor);
          haveLast = true;
        }
        *px = alpha | lastResult;
      }
    }
  }
}

// Draws Text at (X, Y) up to RightLimit in region Rgn (see font.h). Nothing is
// drawn for a null or empty text, a null font, X not left of RightLimit, a text
// that still overflows after the overflow mode, or a failed allocation or read-back.
void FMUC_PutStringAA(word Rgn, dword X, dword Y, dword RightLimit, const char *Text, dword ForeColor,
                      dword BackColor, UCFont *Font, byte OverflowMode, byte Alignment, float Factor) {
  if (!Text || !Text[0] || !Font || X >= RightLimit) return;
  dword regionW = FontRegionWidth(Rgn);
  if (regionW && RightLimit >= regionW) RightLimit = regionW - 1;
  if (X >= RightLimit) return;

  int has8Bit = 0, hasUTF8 = 0;
  GetStringEncoding(Text, &has8Bit, &hasUTF8);
  size_t len = strlen(Text);
  bool convert = has8Bit && !hasUTF8;
  dword size = (dword)((convert ? 4 * len : len) + 20);
  char *copy = (char *)FMUC_ReserveMemory("FMUC_PutStringAA", size);
  if (!copy) return;
  if (convert) {
    StrToUTF8(Text, len + 1, copy, size, TEXT_TABLE_DEFAULT_LATIN);
  } else {
    memcpy(copy, Text, len + 1);
  }
  MakeValidFileName(copy, LC_CONTROL | LC_LINEBREAK);

  int x = (int)X, limit = (int)RightLimit;
  if (x + (int)FMUC_GetStringWidth(copy, Font) > limit) {
    switch (OverflowMode) {
      case FM_OVERFLOW_CUT:
        CutEnd(Font, copy, x, 0, limit);
        break;
      case FM_OVERFLOW_ELLIPSIS_END:
        CutEnd(Font, copy, x, (int)FMUC_GetStringWidth("... ", Font), limit);
        strcat(copy, kEllipsis);
        break;
      case FM_OVERFLOW_ELLIPSIS_START:
        CutStart(Font, copy, x, limit);
        break;
      default:
        break;
    }
  }
  int textW = (int)FMUC_GetStringWidth(copy, Font);
  int height = (int)FMUC_GetStringHeight(copy, Font);
  if (x + textW > limit || textW == 0 || height == 0) {
    FMUC_FreeMemory("FMUC_PutStringAA", copy);
    return;
  }

  int startX = x;
  if (Alignment == FM_ALIGN_CENTER) startX = x + (limit - (x + textW)) / 2;
  if (Alignment == FM_ALIGN_RIGHT) startX = limit - textW;

  bool opaque = (BackColor >> 24) != 0;
  if (opaque) {
    TAP_Osd_FillBox(Rgn, X, Y, (dword)(limit - x), (dword)height + 1, BackColor);
    FM_InitAlphaLUT(ForeColor, BackColor, Factor);
  }

  int boxW = textW + 1, boxH = height + 1;
  dword *box = (dword *)TAP_Osd_SaveBox(Rgn, (dword)startX, Y, (dword)boxW, (dword)boxH);
  if (!box) {
    FMUC_FreeMemory("FMUC_PutStringAA", copy);
    return;
  }
  int col = 0, lastCentre = 0;
  for (const char *p = copy; *p;) {
    byte l = 1;
    tFontDataUC *g = FMUC_GetGlyphData(Font, p, &l);
    p += l ? l : 1;
    if (!g) continue;
    if (FMUC_IsDiacriticalMark(g->Unicode)) {
      BlendGlyph(box, boxW, boxH, g, lastCentre - g->Width / 2, ForeColor, opaque, Factor);
    } else {
      BlendGlyph(box, boxW, boxH, g, col, ForeColor, opaque, Factor);
      lastCentre = col + g->Width / 2;
      col += g->Width;
    }
  }
  TAP_Osd_RestoreBox(Rgn, (dword)startX, Y, (dword)boxW, (dword)boxH, box);
  TAP_MemFree(box);
  FMUC_FreeMemory("FMUC_PutStringAA", copy);
}
