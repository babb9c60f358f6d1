// Copies a name without the characters that its use forbids.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"

// Writes source to destination without the bytes isLegalChar rejects for
// classes (a legal UTF-8 sequence is copied whole) and returns destination.
// Copying stops once VALID_FILENAME_MAX_OUT bytes or more are written. A null
// or empty source, or one not shorter than destinationSize, gives an empty
// destination (when destinationSize is non-zero); a null destination is
// returned as it is. The output is never longer than the source.
char *ValidFileName(const char *source, int classes, char *destination, size_t destinationSize) {
  if (!destination) return destination;
  if (!source || !*source || strnlen(source, destinationSize) >= destinationSize) {
    if (destinationSize) destination[0] = 0;
    return destination;
  }
  const char *p = source;
  size_t out = 0;
  while (*p && out < VALID_FILENAME_MAX_OUT) {
    uint8_t len;
    isUTF8Char(p, &len);
    if (isLegalChar(p, classes)) {
      memmove(destination + out, p, len);
      out += len;
      p += len;
    } else {
      p++;
    }
  }
  destination[out] = 0;
  return destination;
}
