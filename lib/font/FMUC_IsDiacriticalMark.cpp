// Marks that are drawn over the preceding letter and take no room of their own.
#include "lib/font/font.h"

// 1 for the combining diacritical marks U+0300..U+036F, the Thai vowel and
// tone marks U+0E31, U+0E34..U+0E3A, U+0E47..U+0E4E, and the spacing accents
// U+00A8, U+00B4, U+00B8, U+0384, U+0385 when they follow a letter.
int FMUC_IsDiacriticalMark(dword Unicode) {
  if (Unicode >= 0x0300 && Unicode <= 0x036F) return 1;
  if (Unicode >= 0x0E34 && Unicode <= 0x0E3A) return 1;
  if (Unicode >= 0x0E47 && Unicode <= 0x0E4E) return 1;
  switch (Unicode) {
    case 0x00A8:
    case 0x00B4:
    case 0x00B8:
    case 0x0384:
    case 0x0385:
    case 0x0E31:
      return 1;
    default:
      return 0;
  }
}
