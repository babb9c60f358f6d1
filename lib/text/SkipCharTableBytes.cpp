// Steps over the character-table selector that may open a broadcast text.
#include "lib/text/text.h"

#include "lib/text/text_impl.h"

// Returns text for no selector (first byte 0x00 or 0x20 and above), text + 3
// for the three-byte selector 0x10 0x00 n, text + 2 for 0x1F id, text + 1 for
// every other byte below 0x20. A text that ends inside a selector gives a
// pointer to its terminator, never beyond it (the zero in the middle of
// 0x10 0x00 n belongs to the selector). Null gives null.
char *SkipCharTableBytes(const char *text) {
  if (!text) return nullptr;
  const unsigned char *p = TextBytes(text);
  char *t = const_cast<char *>(text);
  if (p[0] == 0x00 || p[0] >= 0x20) return t;
  if (p[0] == 0x10) return p[2] ? t + 3 : t + 2;
  if (p[0] == 0x1F) return p[1] ? t + 2 : t + 1;
  return t + 1;
}
