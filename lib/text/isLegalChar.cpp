// Decides whether a character may stay in a cleaned name.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"

// 1 when no set class bit forbids the character at c: LC_CONTROL forbids bytes
// below 0x20 but line feed, and (for a byte that starts no valid UTF-8
// sequence) 0x7F and 0x81-0x9F but 0x8A, 0x91, 0x92; LC_LINEBREAK forbids 0x0A
// and 0x8A; LC_FILENAME the nine bytes " * / : < > ? \ |; LC_NONASCII all
// outside 0x20-0x7E. 0 for a null pointer.
int isLegalChar(const char *c, int classes) {
  if (!c) return 0;
  unsigned char b = *TextBytes(c);
  if (classes & LC_CONTROL) {
    if (b < 0x20 && b != 0x0A) return 0;
    if (!isUTF8Char(c, nullptr) && (b == 0x7F || (b >= 0x81 && b <= 0x9F && b != 0x8A && b != 0x91 && b != 0x92)))
      return 0;
  }
  if ((classes & LC_LINEBREAK) && (b == 0x0A || b == 0x8A)) return 0;
  if ((classes & LC_FILENAME) && b != 0 && strchr("\"*/:<>?\\|", b)) return 0;
  if ((classes & LC_NONASCII) && (b < 0x20 || b > 0x7E)) return 0;
  return 1;
}
