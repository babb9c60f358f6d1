// Tells whether a text holds lone 8-bit bytes and whether it holds UTF-8.
#include "lib/text/text.h"

#include "lib/text/text_impl.h"

// After the selector: *has8Bit = 1 when a byte 0xA0 or above does not start a
// valid UTF-8 sequence, *hasUTF8 = 1 when a valid multi-byte sequence occurs;
// each output may be null and is 0 otherwise (also for a null text).
void GetStringEncoding(const char *text, int *has8Bit, int *hasUTF8) {
  int eight = 0, utf = 0;
  if (text) {
    const char *p = SkipCharTableBytes(text);
    while (*p) {
      uint8_t len;
      if (isUTF8Char(p, &len)) {
        utf = 1;
        p += len;
      } else {
        if (*TextBytes(p) >= 0xA0) eight = 1;
        p++;
      }
    }
  }
  if (has8Bit) *has8Bit = eight;
  if (hasUTF8) *hasUTF8 = utf;
}
