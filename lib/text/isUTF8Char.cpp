// Recognises a valid multi-byte UTF-8 sequence at the start of a text.
#include "lib/text/text.h"

#include "lib/text/text_impl.h"

// 1 when text starts with a lead byte 0xC0-0xDF, 0xE0-0xEF or 0xF0-0xF7
// followed by one, two or three continuation bytes (0x80-0xBF); overlong forms
// and surrogates are accepted. *length (may be null) gets the sequence length,
// else 1. The terminator is no continuation byte, so a text ending inside a
// sequence is never read past its end. Null text: 0 and length 0.
int isUTF8Char(const char *text, uint8_t *length) {
  if (!text) {
    if (length) *length = 0;
    return 0;
  }
  const unsigned char *p = TextBytes(text);
  int n = 0;
  if (p[0] >= 0xC0 && p[0] <= 0xDF)
    n = 2;
  else if (p[0] >= 0xE0 && p[0] <= 0xEF)
    n = 3;
  else if (p[0] >= 0xF0 && p[0] <= 0xF7)
    n = 4;
  for (int i = 1; i < n; i++) {
    if ((p[i] & 0xC0) != 0x80) {
      n = 0;
      break;
    }
  }
  if (length) *length = (uint8_t)(n ? n : 1);
  return n ? 1 : 0;
}
