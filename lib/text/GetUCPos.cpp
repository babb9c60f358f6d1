// Finds a character of a text by its position.
#include "lib/text/text.h"

#include "lib/text/text_impl.h"

// Pointer to the n-th character after the selector (0-based; a negative n
// counts as 0), or to the terminator when the text is shorter. Null for null.
char *GetUCPos(const char *text, int n) {
  if (!text) return nullptr;
  return TextAdvance(SkipCharTableBytes(text), n);
}
