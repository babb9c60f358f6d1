// Lower-cases a text in place, aware of UTF-8 and of 8-bit Latin letters.
#include "lib/text/text.h"

#include "lib/text/text_impl.h"

// After the selector: a two-byte UTF-8 letter of UTF8Upper becomes its partner
// in UTF8Lower (other multi-byte characters stay); a lone byte of AnsiUpper
// becomes its partner in AnsiLower; 'A'-'Z' become 'a'-'z'. Lone 0xDE stays
// (it is not in the byte tables). Nothing for null.
void LowerCase(char *text) {
  if (!text) return;
  unsigned char *p = TextBytes(SkipCharTableBytes(text));
  while (*p) {
    uint8_t len;
    if (isUTF8Char((const char *)p, &len)) {
      if (len == 2) {
        for (int i = 0; i + 1 < UTF8_CASE_TABLE_SIZE && UTF8Upper[i]; i += 2) {
          if (p[0] == (unsigned char)UTF8Upper[i] && p[1] == (unsigned char)UTF8Upper[i + 1]) {
            p[0] = (unsigned char)UTF8Lower[i];
            p[1] = (unsigned char)UTF8Lower[i + 1];
            break;
          }
        }
      }
      p += len;
      continue;
    }
    if (*p >= 'A' && *p <= 'Z') {
      *p = (unsigned char)(*p + ('a' - 'A'));
    } else if (*p >= 0x80) {
      for (int i = 0; AnsiUpper[i]; i++) {
        if (*p == (unsigned char)AnsiUpper[i]) {
          *p = (unsigned char)AnsiLower[i];
          break;
        }
      }
    }
    p++;
  }
}
