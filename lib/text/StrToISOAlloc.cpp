// Converts UTF-8 text to 8-bit Latin into a new buffer from the platform heap.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"
#include "platform/tap.h"

// Stores in *result a buffer from TAP_MemAlloc holding StrToISO of source (the
// caller frees it with TAP_MemFree). The buffer has room for every byte of the
// source, so a text copied unchanged fits as well as a converted one. Null is
// stored for a null source or a failed allocation; nothing for a null result.
void StrToISOAlloc(const char *source, char **result) {
  if (!result) return;
  *result = nullptr;
  if (!source) return;
  int sel = TextSelectorLength(source);
  size_t size = (size_t)sel + strlen(source + sel) + 1;
  char *buffer = (char *)TAP_MemAlloc((dword)size);
  if (!buffer) return;
  StrToISO(source, buffer);
  *result = buffer;
}
