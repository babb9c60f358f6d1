// Decodes the UTF-8 character at the start of a text.
#include "lib/text/text.h"

#include "lib/text/text_impl.h"

// The code point of the character at text and its length (1-4) in *length
// (may be null). A byte that does not start a valid multi-byte sequence is
// returned as its own value with length 1. Null text: 0 and length 0.
uint32_t UTF8ToUTF32(const char *text, uint8_t *length) {
  uint8_t n = 0;
  if (!text) {
    if (length) *length = 0;
    return 0;
  }
  const unsigned char *p = TextBytes(text);
  uint32_t cp;
  if (!isUTF8Char(text, &n)) {
    cp = p[0];
  } else {
    static const unsigned char kLeadBits[5] = {0, 0, 0x1F, 0x0F, 0x07};
    cp = p[0] & kLeadBits[n];
    for (int i = 1; i < n; i++) cp = cp << 6 | (p[i] & 0x3F);
  }
  if (length) *length = n;
  return cp;
}
