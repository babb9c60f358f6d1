// Blending of two ARGB colours.
#include "lib/font/font.h"

// FM_AlphaBlend on the red, green and blue bytes; the alpha byte of the result is 0.
dword FM_AlphaBlendRGB(byte Coverage, dword Fore, dword Back, float Factor) {
  dword result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    byte c = FM_AlphaBlend(Coverage, (byte)(Fore >> shift), (byte)(Back >> shift), Factor);
    result |= (dword)c << shift;
  }
  return result;
}
