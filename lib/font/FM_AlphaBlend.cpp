// Blending of one colour channel.
#include "lib/font/font.h"

// Coverage 0 gives Back, 255 gives Fore; otherwise ((255 - c) * Back + c * Fore) >> 8,
// scaled by Factor, cut to an integer and limited to 0..255.
byte FM_AlphaBlend(byte Coverage, byte Fore, byte Back, float Factor) {
  if (Coverage == 0) return Back;
  if (Coverage == 255) return Fore;
  int mixed = ((255 - Coverage) * Back + Coverage * Fore) >> 8;
  float scaled = (float)mixed * Factor;
  if (!(scaled > 0)) return 0;
  if (scaled >= 255) return 255;
  return (byte)scaled;
}
