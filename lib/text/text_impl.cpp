// The table number to code table mapping shared by the broadcast-text conversions.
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
