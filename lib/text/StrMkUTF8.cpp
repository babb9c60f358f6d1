// Converts a broadcast text to UTF-8 in the caller's buffer.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"
#include "platform/tap.h"

// Converts the text in place with StrToUTF8 and the default table. The text
// occupies a buffer of size bytes: nothing beyond it is read (a two-byte
// text with no 0x0000 unit ends at the buffer's end, whatever lies behind it)
// and the result, cut after its last whole character when it would not fit,
// stays inside it. 1 on success, also for an empty text; 0 for a null text,
// a size of 0, or when the work buffer cannot be allocated (the text is then
// unchanged).
int StrMkUTF8(char *text, size_t size, uint8_t defaultTable) {
  if (!text || size == 0) return 0;
  if (text[0] == 0) return 1;
  char *work = (char *)TAP_MemAlloc((dword)size);
  if (!work) return 0;
  memset(work, 0, size);
  StrToUTF8(text, size, work, size, defaultTable);
  memcpy(text, work, strlen(work) + 1);
  TAP_MemFree(work);
  return 1;
}
