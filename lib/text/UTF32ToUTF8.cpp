// Encodes one code point as UTF-8.
#include "lib/text/text.h"

// Writes the 1-4 byte UTF-8 form of codePoint (no terminator) to output when
// it is not null and its length to *length when that is not null; returns the
// length. Values above U+1FFFFF keep only their low 21 bits.
int UTF32ToUTF8(uint32_t codePoint, char *output, uint8_t *length) {
  unsigned char b[4];
  int n;
  if (codePoint < 0x80) {
    b[0] = (unsigned char)codePoint;
    n = 1;
  } else if (codePoint < 0x800) {
    b[0] = (unsigned char)(0xC0 | ((codePoint >> 6) & 0x1F));
    b[1] = (unsigned char)(0x80 | (codePoint & 0x3F));
    n = 2;
  } else if (codePoint <= 0xFFFF) {
    b[0] = (unsigned char)(0xE0 | ((codePoint >> 12) & 0x0F));
    b[1] = (unsigned char)(0x80 | ((codePoint >> 6) & 0x3F));
    b[2] = (unsigned char)(0x80 | (codePoint & 0x3F));
    n = 3;
  } else {
    b[0] = (unsigned char)(0xF0 | ((codePoint >> 18) & 0x07));
    b[1] = (unsigned char)(0x80 | ((codePoint >> 12) & 0x3F));
    b[2] = (unsigned char)(0x80 | ((codePoint >> 6) & 0x3F));
    b[3] = (unsigned char)(0x80 | (codePoint & 0x3F));
    n = 4;
  }
  if (output)
    for (int i = 0; i < n; i++) output[i] = (char)b[i];
  if (length) *length = (uint8_t)n;
  return n;
}
