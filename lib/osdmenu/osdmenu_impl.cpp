// Fonts by size and the run-length encoder of the built-in graphics.
#include "lib/osdmenu/osdmenu_impl.h"

#include "platform/gdformat.h"

OSDMenuStdFont *OSDMenuFontOfSize(int size) {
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

// The platform's three text sizes: 14/19, 16/22 and 19/26 pixels.
byte OSDMenuPlatformFont(int size) {
  if (size <= 14) return FNT_Size_1419;
  if (size <= 18) return FNT_Size_1622;
  return FNT_Size_1926;
}

static byte *PutRun(byte *p, dword count, dword pixel) {
  p[0] = (byte)count;
  p[1] = (byte)(count >> 8);
  p[2] = (byte)pixel;
  p[3] = (byte)(pixel >> 8);
  p[4] = (byte)(pixel >> 16);
  p[5] = (byte)(pixel >> 24);
  return p + GD_RUN_SIZE;
}

size_t OSDMenuEncodeGd(byte *out, size_t cap, int w, int h, OSDMenuPainter paint, const void *ctx) {
  byte *p = out;
  for (int y = 0; y < h; y++) {
    int x = 0;
    while (x < w) {
      dword pixel = paint(x, y, w, h, ctx);
      int n = 1;
      while (x + n < w && n < 0xFFFF && paint(x + n, y, w, h, ctx) == pixel) n++;
      if ((size_t)(p - out) + GD_RUN_SIZE > cap) return 0;
      p = PutRun(p, (dword)n, pixel);
      x += n;
    }
  }
  return (size_t)(p - out);
}
