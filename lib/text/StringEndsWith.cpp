// Tests whether a text ends with a suffix.
#include "lib/text/text.h"

#include <string.h>

// 1 when text and suffix (each after its selector) are non-empty and the last
// bytes of text equal suffix; 0 otherwise, also for a suffix longer than the
// text or a null argument.
int StringEndsWith(const char *text, const char *suffix) {
  if (!text || !suffix) return 0;
  const char *t = SkipCharTableBytes(text);
  const char *s = SkipCharTableBytes(suffix);
  size_t tl = strlen(t), sl = strlen(s);
  if (tl == 0 || sl == 0 || sl > tl) return 0;
  return memcmp(t + tl - sl, s, sl) == 0 ? 1 : 0;
}
