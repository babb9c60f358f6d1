// Steps to the next UTF-8 character.
#include "lib/font/font.h"

// The first byte after Text[0] that is not a continuation byte 0x80..0xBF (the
// terminator stops it); null for null. At the terminator itself: Text.
char *FMUC_FindNextUTF8(const char *Text) {
  if (!Text) return nullptr;
  if (!*Text) return (char *)Text;
  Text++;
  while ((byte)*Text >= 0x80 && (byte)*Text <= 0xBF) Text++;
  return (char *)Text;
}
