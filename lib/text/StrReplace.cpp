// Replaces every occurrence of a string in a text, in place.
#include "lib/text/text.h"

#include <string.h>

#include "platform/tap.h"

// Replaces every non-overlapping occurrence of search in text (after its
// selector) by replacement, left to right; a replacement is never searched
// again. A longer replacement builds the result in a heap buffer first. 1 when
// at least one occurrence was replaced; 0 for a null argument, an empty text
// or search string, no occurrence, or a failed allocation (text unchanged).
// text needs room for the result; search and replacement must not lie in it.
int StrReplace(char *text, const char *search, const char *replacement) {
  if (!text || !search || !replacement) return 0;
  char *t = SkipCharTableBytes(text);
  if (!*t || !*search) return 0;
  if (!strstr(t, search)) return 0;
  size_t sl = strlen(search), rl = strlen(replacement);

  if (rl > sl) {
    size_t count = 0;
    for (const char *p = strstr(t, search); p; p = strstr(p + sl, search)) count++;
    size_t size = strlen(t) + (rl - sl) * count + 2;
    char *work = (char *)TAP_MemAlloc((dword)size);
    if (!work) return 0;
    char *d = work;
    const char *from = t;
    for (const char *p = strstr(from, search); p; p = strstr(from, search)) {
      memcpy(d, from, (size_t)(p - from));
      d += p - from;
      memcpy(d, replacement, rl);
      d += rl;
      from = p + sl;
    }
    memcpy(d, from, strlen(from) + 1);
    memcpy(t, work, strlen(work) + 1);
    TAP_MemFree(work);
    return 1;
  }

  char *p = t;
  for (char *q = strstr(p, search); q; q = strstr(p, search)) {
    memmove(q + rl, q + sl, strlen(q + sl) + 1);
    memcpy(q, replacement, rl);
    p = q + rl;
  }
  return 1;
}
