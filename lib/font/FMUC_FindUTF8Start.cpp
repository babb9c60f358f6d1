// Steps back to the start of a UTF-8 character.
#include "lib/font/font.h"

// Text itself unless it points at a continuation byte 0x80..0xBF; then the
// nearest byte before it that is not one. The caller guarantees such a byte
// inside its text. Null for null.
char *FMUC_FindUTF8Start(const char *Text) {
  if (!Text) return nullptr;
  while ((byte)*Text >= 0x80 && (byte)*Text <= 0xBF) Text--;
  return (char *)Text;
}
