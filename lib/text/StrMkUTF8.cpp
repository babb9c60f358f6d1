// Converts a broadcast text to UTF-8 in the caller's buffer.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"
#include "platform/tap.h"

// The bytes of text that the conversion reads: a two-byte text (0x14) up to its
// 0x0000 unit, any other text its selector plus the bytes up to its terminator.
// Texts hold zero bytes inside the 0x10 selector and in two-byte units, so a
// plain strlen would cut them; nothing beyond the text is read.
static size_t ConvertedLength(const char *text) {
  const unsigned char *p = TextBytes(text);
  if (p[0] == 0x14) {
    size_t n = 1;
    while (p[n] != 0 || p[n + 1] != 0) n += 2;
    return n;
  }
  const char *body = SkipCharTableBytes(text);
  return (size_t)(body - text) + strlen(body);
}

// Converts text in place with StrToUTF8 and the default table (text needs room
// for the result). 1 on success, also for an empty text; 0 for a null text or
// when the work buffer cannot be allocated (the text is then unchanged).
int StrMkUTF8(char *text, uint8_t defaultTable) {
  if (!text) return 0;
  size_t len = ConvertedLength(text);
  if (len == 0) {
    text[0] = 0;
    return 1;
  }
  // Every source byte gives at most three bytes of UTF-8.
  size_t size = 4 * len + 1;
  char *work = (char *)TAP_MemAlloc((dword)size);
  if (!work) return 0;
  memset(work, 0, size);
  StrToUTF8(text, work, defaultTable);
  memcpy(text, work, strlen(work) + 1);
  TAP_MemFree(work);
  return 1;
}
