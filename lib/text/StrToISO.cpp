// Converts UTF-8 text to 8-bit Latin (ISO/IEC 8859-1) for older displays.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"

// Writes source converted to ISO/IEC 8859-1 into destination (never longer
// than the source; destination may be source). Characters above U+00FF are
// dropped; a text with lone 8-bit bytes or without UTF-8 is copied unchanged.
// Selector bytes are copied. 0 for null arguments, else 1.
int StrToISO(const char *source, char *destination) {
  if (!source || !destination) return 0;
  int eight = 0, utf = 0;
  GetStringEncoding(source, &eight, &utf);
  int sel = TextSelectorLength(source);
  const char *body = source + sel;
  memmove(destination, source, (size_t)sel);
  if (eight || !utf) {
    memmove(destination + sel, body, strlen(body) + 1);
    return 1;
  }
  unsigned char *d = TextBytes(destination + sel);
  while (*body) {
    uint8_t len;
    uint32_t cp = UTF8ToUTF32(body, &len);
    if (cp < 0x100) *d++ = (unsigned char)cp;
    body += len;
  }
  *d = 0;
  return 1;
}
