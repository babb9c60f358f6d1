// Steps over the character-table selector that may open a broadcast text.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"

// Returns text for no selector (first byte 0x00 or 0x20 and above), text + 3
// for the three-byte selector 0x10 0x00 n, text + 2 for 0x1F id, text + 1 for
// every other byte below 0x20. The text is a C string: it ends at its first
// zero byte, which is never stepped over, so a text that ends inside a
// selector (0x10 alone, or 0x10 0x00 n, whose zero ends it) gives a pointer
// to its terminator. Texts that hold the three-byte selector whole are read
// with their buffer's size by StrToUTF8 and StrMkUTF8. Null gives null.
char *SkipCharTableBytes(const char *text) {
  if (!text) return nullptr;
  return const_cast<char *>(text) + TextSelectorSize(TextBytes(text), strnlen(text, 3));
}
