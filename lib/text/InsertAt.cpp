// Inserts a string into a text before a character position.
#include "lib/text/text.h"

#include <string.h>

// Inserts insertion before the character at position (after the selector; a
// negative position counts as 0, one at or beyond the end appends). text needs
// room for the result; insertion must not lie inside text. Nothing for null.
void InsertAt(char *text, int position, const char *insertion) {
  if (!text || !insertion) return;
  char *p = GetUCPos(text, position < 0 ? 0 : position);
  size_t n = strlen(insertion);
  if (n == 0) return;
  memmove(p + n, p, strlen(p) + 1);
  memcpy(p, insertion, n);
}
