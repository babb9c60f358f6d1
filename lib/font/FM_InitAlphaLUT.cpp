// The blend table for drawing over an opaque background.
#include "lib/font/font.h"

// AlphaLUT[c] = red, green and blue of Fore blended over Back with coverage c,
// for c = 0..254 (255 is always the foreground itself).
void FM_InitAlphaLUT(dword Fore, dword Back, float Factor) {
  for (int c = 0; c < 255; c++) {
    AlphaLUT[c][0] = FM_AlphaBlend((byte)c, (byte)(Fore >> 16), (byte)(Back >> 16), Factor);
    AlphaLUT[c][1] = FM_AlphaBlend((byte)c, (byte)(Fore >> 8), (byte)(Back >> 8), Factor);
    AlphaLUT[c][2] = FM_AlphaBlend((byte)c, (byte)Fore, (byte)Back, Factor);
  }
}
