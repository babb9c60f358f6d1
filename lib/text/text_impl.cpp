// Helpers shared by the text family: the table number to code table mapping,
// the selector and UTF-8 sequence lengths of bounded texts, character steps.
#include "lib/text/text_impl.h"

// Table numbers 1-16 in order; 12 has no table of its own.
static const uint16_t *const kISO8859[17] = {
    nullptr,             UTFLookupISO8859_1,  UTFLookupISO8859_2,  UTFLookupISO8859_3,
    UTFLookupISO8859_4,  UTFLookupISO8859_5,  UTFLookupISO8859_6,  UTFLookupISO8859_7,
    UTFLookupISO8859_8,  UTFLookupISO8859_9,  UTFLookupISO8859_10, UTFLookupISO8859_11,
    nullptr,             UTFLookupISO8859_13, UTFLookupISO8859_14, UTFLookupISO8859_15,
    UTFLookupISO8859_16,
};

const uint16_t *TextLookupTable(uint8_t table) {
  if (table < 17 && kISO8859[table]) return kISO8859[table];
  return UTFLookupISO6937;
}

char *TextAdvance(const char *p, int n) {
  while (n > 0 && *p) {
    uint8_t len;
    isUTF8Char(p, &len);
    p += len;
    n--;
  }
  return const_cast<char *>(p);
}

size_t TextSelectorSize(const unsigned char *p, size_t n) {
  if (n == 0 || p[0] == 0x00 || p[0] >= 0x20) return 0;
  if (p[0] == 0x10) {
    if (n < 2) return 1;
    return n > 2 && p[2] != 0 ? 3 : 2;
  }
  if (p[0] == 0x1F) return n > 1 && p[1] != 0 ? 2 : 1;
  return 1;
}

int TextUTF8Size(const unsigned char *p, size_t n) {
  if (n == 0) return 0;
  size_t len = 0;
  if (p[0] >= 0xC0 && p[0] <= 0xDF)
    len = 2;
  else if (p[0] >= 0xE0 && p[0] <= 0xEF)
    len = 3;
  else if (p[0] >= 0xF0 && p[0] <= 0xF7)
    len = 4;
  if (len == 0 || len > n) return 0;
  for (size_t i = 1; i < len; i++)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return (int)len;
}
