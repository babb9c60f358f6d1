// Converts a broadcast text (DVB character tables, optional selector) to UTF-8.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"
#include "lib/trace/trace.h"

// Writes cp as UTF-8 at d and returns the position after it.
static unsigned char *PutUTF8(unsigned char *d, uint32_t cp) { return d + UTF32ToUTF8(cp, (char *)d, nullptr); }

// Big5 code to code point by a linear scan up to the terminating zero pair; 0
// when the code is not in the table.
static uint16_t LookupBig5(uint16_t code) {
  for (int i = 0; Big5Translation[i][0] != 0; i++)
    if (Big5Translation[i][0] == code) return Big5Translation[i][1];
  return 0;
}

// Selector 0x14: 16-bit units, first byte high, up to a 0x0000 unit. Big5
// codes are looked up ('*' when unknown), every other unit is UCS-2.
static void TwoByteToUTF8(const unsigned char *p, unsigned char *d) {
  while (p[0] != 0 || p[1] != 0) {
    unsigned hi = p[0], lo = p[1];
    uint16_t unit = (uint16_t)(hi << 8 | lo);
    bool big5Lead = (hi >= 0xA1 && hi <= 0xC7) || (hi >= 0xC9 && hi <= 0xF9);
    bool big5Trail = (lo >= 0x40 && lo <= 0x7E) || (lo >= 0xA1 && lo <= 0xFE);
    if (big5Lead && big5Trail) {
      uint16_t cp = LookupBig5(unit);
      if (cp)
        d = PutUTF8(d, cp);
      else
        *d++ = '*';
    } else {
      d = PutUTF8(d, unit);
    }
    p += 2;
  }
  *d = 0;
}

// The precomposed letter of an ISO/IEC 6937 diacritical byte and a letter; 0
// when the pair has none.
static uint16_t Compose6937(unsigned char diacritic, unsigned char letter) {
  for (const ISO6937Composition &c : ISO6937CompositionTable)
    if (c.Diacritic == diacritic && c.Letter == letter) return c.CodePoint;
  return 0;
}

// Converts source into destination (room for 3 bytes per source byte plus 1).
// Returns 0 for null arguments; 1 for an empty text, a UTF-8 text (selector
// 0x15, copied without it) or a two-byte text (0x14); otherwise 1 when at
// least one 8-bit byte went through a table, 0 for plain ASCII or UTF-8. Valid
// UTF-8 sequences pass unchanged; an unassigned table entry ends the text.
int StrToUTF8(const char *source, char *destination, uint8_t defaultTable) {
  if (!source || !destination) return 0;
  const unsigned char *s = TextBytes(source);
  unsigned char *d = TextBytes(destination);
  if (s[0] == 0x00) {
    *d = 0;
    return 1;
  }
  if (s[0] == 0x15) {
    memmove(d, s + 1, strlen(source + 1) + 1);
    return 1;
  }
  if (s[0] == 0x14) {
    TwoByteToUTF8(s + 1, d);
    return 1;
  }

  uint8_t table = defaultTable;
  if (s[0] >= 0x01 && s[0] <= 0x0B)
    table = (uint8_t)(s[0] + 4);
  else if (s[0] == 0x10 && s[1] == 0x00)
    table = s[2];
  const unsigned char *p = TextBytes(SkipCharTableBytes(source));
  const uint16_t *lookup = TextLookupTable(table);
  bool compose = table == TEXT_TABLE_ISO6937;

  int converted = 0;
  while (*p) {
    uint8_t len;
    if (*p < 0x80) {
      *d++ = *p++;
      continue;
    }
    if (isUTF8Char((const char *)p, &len)) {
      memmove(d, p, len);
      d += len;
      p += len;
      continue;
    }
    converted = 1;
    if (compose && *p >= 0xC0 && *p <= 0xCF) {
      if (p[1] == 0) break;  // a mark without its letter is dropped
      uint16_t cp = Compose6937(p[0], p[1]);
      if (cp)
        d = PutUTF8(d, cp);
      else
        LogEntryKWLibPrintf(1, "StrToUTF8: ISO6937 diacritical char %2.2x %2.2x has been ignored", p[0], p[1]);
      p += 2;
      continue;
    }
    uint32_t cp = *p < 0xA0 ? *p : lookup[*p - 0xA0];
    if (cp == 0) break;  // unassigned: the converted text ends here
    d = PutUTF8(d, cp);
    p++;
  }
  *d = 0;
  return converted;
}
