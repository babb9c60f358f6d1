// Fonts by size, text with a stand-in for missing fonts, and the run-length
// encoder of the built-in graphics.
#include "lib/osdmenu/osdmenu_impl.h"

#include <string.h>

#include "lib/bytes/bytes.h"
#include "lib/text/text.h"
#include "platform/gdformat.h"

// Draws and measures menu text, and packs painted pixels into run-length rows. Text in a font with
// an open file goes unchanged to the FMUC routines; otherwise it is cut, converted to 8 bits and
// given to a platform font. Drawing and measuring make the same choice, so a width belongs to the
// font drawn. The encoder is independent of this and pulls its pixels from a callback.
const OSDMenuStdFontFile OSDMenuStdFontFiles[OSDMENU_FONTS] = {
    {&OSDMenuFont_10, "Calibri_10.ufnt", 10},  {&OSDMenuFont_12, "Calibri_12.ufnt", 12},
    {&OSDMenuFont_14, "Calibri_14.ufnt", 14},  {&OSDMenuFont_16, "Calibri_16.ufnt", 16},
    {&OSDMenuFont_18, "Calibri_18.ufnt", 18},  {&OSDMenuFont_20, "Calibri_20.ufnt", 20},
    {&OSDMenuFont_20B, "Calibri_20B.ufnt", 20},
};

UCFont *OSDMenuFontOfSize(int size) {
  switch (size) {
    case 10: return &OSDMenuFont_10;
    case 12: return &OSDMenuFont_12;
    case 14: return &OSDMenuFont_14;
    case 16: return &OSDMenuFont_16;
    case 18: return &OSDMenuFont_18;
    case 20: return &OSDMenuFont_20;
    default: return nullptr;
  }
}

// The platform's three text sizes (14/19, 16/22 and 19/26 pixels) for a font.
static byte PlatformFont(const UCFont *font) {
  // A font missing from the table keeps 14 and so gets the smallest platform size; 16 and 18 share
  // the middle one.
  int size = 14;
  for (const OSDMenuStdFontFile &f : OSDMenuStdFontFiles) {
    if (f.font == font) size = f.size;
  }
  if (size <= 14) return FNT_Size_1419;
  if (size <= 18) return FNT_Size_1622;
  return FNT_Size_1926;
}

static int Loaded(const UCFont *font) { return font && font->FileHandle > 0; }

void OSDMenuCopyText(char *dst, const char *src, size_t size) {
  // Keeps size - 1 below from wrapping around.
  if (size == 0) return;
  size_t n = 0;
  while (src && src[n]) {
    uint8_t len = 1;
    isUTF8Char(src + n, &len);
    // With size 4, "aéé" stops after 3 bytes: the second é would need 5.
    if (n + len > size - 1) break;
    n += len;
  }
  if (n) memcpy(dst, src, n);
  dst[n] = '\0';
}

// The platform's font has 8-bit Latin glyphs only: UTF-8 goes through the
// conversion first (the texts of the framework are at most 255 bytes).
static const char *PlatformText(const char *text, char *buffer, size_t size) {
  OSDMenuCopyText(buffer, text, size);
  // Converts in place, so the result lives only as long as the caller's buffer.
  StrToISO(buffer, buffer);
  return buffer;
}

void OSDMenuText(word rgn, dword x, dword y, dword maxX, const char *text, dword fg, dword bg, UCFont *font,
                 byte overflow, byte align) {
  if (text == nullptr || text[0] == '\0' || font == nullptr || x >= maxX) return;
  if (Loaded(font)) {
    FMUC_PutStringAA(rgn, x, y, maxX, text, fg, bg, font, overflow, align, 1.0f);
    return;
  }
  char latin[OSDMENU_TEXT];
  TAP_Osd_PutS(rgn, x, y, maxX, PlatformText(text, latin, sizeof latin), fg, bg, 0, PlatformFont(font),
               overflow ? 1 : 0, align);
}

dword OSDMenuTextWidth(const char *text, UCFont *font) {
  if (text == nullptr || font == nullptr) return 0;
  if (Loaded(font)) return FMUC_GetStringWidth(text, font);
  char latin[OSDMENU_TEXT];
  int w = TAP_Osd_GetW(PlatformText(text, latin, sizeof latin), 0, PlatformFont(font));
  // A negative width would turn into a huge dword.
  return w > 0 ? (dword)w : 0;
}

static byte *PutRun(byte *p, dword count, dword pixel) {
  PutLE16(p + GD_RUN_COUNT, (word)count);
  PutLE32(p + GD_RUN_PIXEL, pixel);
  return p + GD_RUN_SIZE;
}

// Runs end with their row, so a plain 100 x 34 box takes 34 runs. The pixel that ends a run is
// painted again to start the next, so the painter must depend only on its arguments.
size_t OSDMenuEncodeGd(byte *out, size_t cap, int w, int h, OSDMenuPainter paint, const void *ctx) {
  byte *p = out;
  for (int y = 0; y < h; y++) {
    int x = 0;
    while (x < w) {
      dword pixel = paint(x, y, w, h, ctx);
      int n = 1;
      while (x + n < w && n < 0xFFFF && paint(x + n, y, w, h, ctx) == pixel) n++;
      // Checked before writing; on 0, out may already hold earlier runs.
      if ((size_t)(p - out) + GD_RUN_SIZE > cap) return 0;
      p = PutRun(p, (dword)n, pixel);
      x += n;
    }
  }
  return (size_t)(p - out);
}
