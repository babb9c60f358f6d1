// Converts a broadcast text (DVB character tables, optional selector) to UTF-8,
// reading no byte beyond the source buffer and writing none beyond the
// destination buffer, whatever the selector says.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"
#include "lib/trace/trace.h"

namespace {

// The output: room up to End, which is kept for the terminator.
struct Out {
  unsigned char *d;
  unsigned char *End;
  // Appends the len bytes at p when they fit whole; false (nothing written)
  // when they do not, which ends the conversion.
  bool Put(const unsigned char *p, size_t len) {
    if ((size_t)(End - d) < len) return false;
    memcpy(d, p, len);
    d += len;
    return true;
  }
  bool PutCode(uint32_t cp) {
    unsigned char u[4];
    return Put(u, (size_t)UTF32ToUTF8(cp, (char *)u, nullptr));
  }
};

// Big5 code to code point by a binary search of the table, whose codes
// ascend strictly (a test holds it to that); 0 when the code is not in it. A
// scan of its 13710 pairs per character would set the pace of every text.
uint16_t LookupBig5(uint16_t code) {
  int lo = 0, hi = BIG5_TRANSLATION_PAIRS;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (Big5Translation[mid][0] < code)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < BIG5_TRANSLATION_PAIRS && Big5Translation[lo][0] == code ? Big5Translation[lo][1] : 0;
}

// Selector 0x14: 16-bit units, first byte high, up to a 0x0000 unit or the end
// of the buffer (a last odd byte is no unit). Big5 codes are looked up ('*'
// when unknown), every other unit is UCS-2.
void TwoByteToUTF8(const unsigned char *p, const unsigned char *end, Out *o) {
  static const unsigned char kStar = '*';
  for (; end - p >= 2; p += 2) {
    unsigned hi = p[0], lo = p[1];
    if (hi == 0 && lo == 0) break;
    uint16_t unit = (uint16_t)(hi << 8 | lo);
    bool big5Lead = (hi >= 0xA1 && hi <= 0xC7) || (hi >= 0xC9 && hi <= 0xF9);
    bool big5Trail = (lo >= 0x40 && lo <= 0x7E) || (lo >= 0xA1 && lo <= 0xFE);
    bool fits;
    if (big5Lead && big5Trail) {
      uint16_t cp = LookupBig5(unit);
      fits = cp ? o->PutCode(cp) : o->Put(&kStar, 1);
    } else {
      fits = o->PutCode(unit);
    }
    if (!fits) break;
  }
}

// The precomposed letter of an ISO/IEC 6937 diacritical byte and a letter; 0
// when the pair has none.
uint16_t Compose6937(unsigned char diacritic, unsigned char letter) {
  for (const ISO6937Composition &c : ISO6937CompositionTable)
    if (c.Diacritic == diacritic && c.Letter == letter) return c.CodePoint;
  return 0;
}

}  // namespace

// Converts the text in source (sourceSize bytes; it ends at its terminator or
// at the end of the buffer) into destination (destinationSize bytes, always
// terminated; a result that does not fit is cut after its last whole
// character). Returns 0 for null arguments or no destination room; 1 for an
// empty text, a UTF-8 text (selector 0x15, copied without it) or a two-byte
// text (0x14); otherwise 1 when at least one 8-bit byte went through a
// table, 0 for plain ASCII or UTF-8. Valid UTF-8 sequences pass unchanged; an
// unassigned table entry ends the text.
int StrToUTF8(const char *source, size_t sourceSize, char *destination, size_t destinationSize,
              uint8_t defaultTable) {
  if (!source || !destination || destinationSize == 0) return 0;
  const unsigned char *s = TextBytes(source);
  const unsigned char *end = s + sourceSize;
  Out o = {TextBytes(destination), TextBytes(destination) + destinationSize - 1};
  if (sourceSize == 0 || s[0] == 0x00) {
    *o.d = 0;
    return 1;
  }
  if (s[0] == 0x15) {
    const unsigned char *p = s + 1;
    while (p < end && *p) {
      int len = TextUTF8Size(p, (size_t)(end - p));
      if (!o.Put(p, len ? (size_t)len : 1)) break;
      p += len ? len : 1;
    }
    *o.d = 0;
    return 1;
  }
  if (s[0] == 0x14) {
    TwoByteToUTF8(s + 1, end, &o);
    *o.d = 0;
    return 1;
  }

  uint8_t table = defaultTable;
  if (s[0] >= 0x01 && s[0] <= 0x0B)
    table = (uint8_t)(s[0] + 4);
  else if (s[0] == 0x10 && sourceSize >= 3 && s[1] == 0x00)
    table = s[2];
  const unsigned char *p = s + TextSelectorSize(s, sourceSize);
  const uint16_t *lookup = TextLookupTable(table);
  bool compose = table == TEXT_TABLE_ISO6937;

  int converted = 0;
  while (p < end && *p) {
    if (*p < 0x80) {
      if (!o.Put(p, 1)) break;
      p++;
      continue;
    }
    int len = TextUTF8Size(p, (size_t)(end - p));
    if (len) {
      if (!o.Put(p, (size_t)len)) break;
      p += len;
      continue;
    }
    converted = 1;
    if (compose && *p >= 0xC0 && *p <= 0xCF) {
      if (end - p < 2 || p[1] == 0) break;  // a mark without its letter is dropped
      uint16_t cp = Compose6937(p[0], p[1]);
      if (cp) {
        if (!o.PutCode(cp)) break;
      } else {
        LogEntryKWLibPrintf(1, "StrToUTF8: ISO6937 diacritical char %2.2x %2.2x has been ignored", p[0], p[1]);
      }
      p += 2;
      continue;
    }
    uint32_t cp = *p < 0xA0 ? *p : lookup[*p - 0xA0];
    if (cp == 0) break;  // unassigned: the converted text ends here
    if (!o.PutCode(cp)) break;
    p++;
  }
  *o.d = 0;
  return converted;
}
