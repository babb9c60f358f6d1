// Removes characters from a text.
#include "lib/text/text.h"

#include <string.h>

#include "lib/text/text_impl.h"

// Removes count characters from position on (after the selector; a negative
// position counts as 0). Nothing happens for a null or empty text, a count of
// 0 or less, or a position at or beyond the end; more characters than remain
// cut the text at the position.
void DeleteAt(char *text, int position, int count) {
  if (!text || count <= 0) return;
  char *from = GetUCPos(text, position < 0 ? 0 : position);
  if (!*from) return;
  char *to = TextAdvance(from, count);
  memmove(from, to, strlen(to) + 1);
}
