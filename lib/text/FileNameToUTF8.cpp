// Converts a file name to UTF-8 for a firmware that keeps names in UTF-8.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"

// A file name is no broadcast text: its first byte is never a character-table
// selector, so a name that begins with 0x01-0x1F is not read as UCS-2, cut at
// a byte missing from some table or robbed of its first letters. Control
// bytes (those isLegalChar's LC_CONTROL class forbids) are dropped, as the
// 8-bit cleaning drops them; valid UTF-8 passes; every other byte is read in
// ISO/IEC 8859-9. Writes whole characters only into destination
// (destinationSize bytes, always terminated). Returns 1 when the whole name
// was written, 0 for null arguments, no room, or a result that was cut.
int FileNameToUTF8(const char *name, char *destination, size_t destinationSize) {
  if (!name || !destination || destinationSize == 0) return 0;
  const uint16_t *latin = TextLookupTable(TEXT_TABLE_DEFAULT_LATIN);
  unsigned char *d = TextBytes(destination);
  unsigned char *end = d + destinationSize - 1;
  const unsigned char *p = TextBytes(name);
  while (*p) {
    uint8_t len = 1;
    isUTF8Char((const char *)p, &len);
    if (!isLegalChar((const char *)p, LC_CONTROL)) {
      p++;
      continue;
    }
    unsigned char u[4];
    size_t n = len;
    const unsigned char *from = p;
    if (len == 1 && *p >= 0x80) {
      uint32_t cp = *p < 0xA0 ? *p : latin[*p - 0xA0];
      if (cp == 0) {  // not in the table: dropped, the rest of the name kept
        p++;
        continue;
      }
      n = (size_t)UTF32ToUTF8(cp, (char *)u, nullptr);
      from = u;
    }
    if ((size_t)(end - d) < n) {
      *d = 0;
      return 0;
    }
    memcpy(d, from, n);
    d += n;
    p += len;
  }
  *d = 0;
  return 1;
}
