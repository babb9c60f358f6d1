// Converts UTF-8 text to 8-bit Latin in the caller's buffer.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"
#include "platform/tap.h"

// Converts text in place when it is pure UTF-8 (valid sequences and no lone
// 8-bit bytes). 1 when done or nothing needed doing (empty, ASCII or 8-bit
// text); 0 for a null text or a failed allocation (text unchanged).
int StrMkISO(char *text) {
  if (!text) return 0;
  if (!*text) return 1;
  int eight = 0, utf = 0;
  GetStringEncoding(text, &eight, &utf);
  if (eight || !utf) return 1;
  char *converted = nullptr;
  StrToISOAlloc(text, &converted);
  if (!converted) return 0;
  int sel = TextSelectorLength(converted);
  memcpy(text, converted, (size_t)sel + strlen(converted + sel) + 1);
  TAP_MemFree(converted);
  return 1;
}
