// Counts the characters of a text.
#include "lib/text/text.h"

#include "lib/text/text_impl.h"

// Number of characters after the selector: a valid UTF-8 sequence counts as
// one, every other byte as one. 0 for a null text.
int strlenUC(const char *text) {
  if (!text) return 0;
  const char *p = SkipCharTableBytes(text);
  int n = 0;
  while (*p) {
    p = TextAdvance(p, 1);
    n++;
  }
  return n;
}
