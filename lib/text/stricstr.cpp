// Case-insensitive substring search.
#include "lib/text/text.h"

#include "lib/text/text_impl.h"

static unsigned char AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

// First position in haystack (after its selector) where needle (after its
// selector) occurs, ASCII letters compared without case. Null for no match,
// an empty needle or a null argument.
char *stricstr(const char *haystack, const char *needle) {
  if (!haystack || !needle) return nullptr;
  const unsigned char *h = TextBytes(SkipCharTableBytes(haystack));
  const unsigned char *n = TextBytes(SkipCharTableBytes(needle));
  if (!*n) return nullptr;
  unsigned char first = AsciiLower(n[0]);
  for (; *h; h++) {
    if (AsciiLower(*h) != first) continue;
    size_t i = 1;
    while (n[i] && h[i] && AsciiLower(h[i]) == AsciiLower(n[i])) i++;
    if (!n[i]) return (char *)h;
  }
  return nullptr;
}
