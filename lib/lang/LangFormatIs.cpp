// Checks a language text's printf conversions before it is used as a format.
#include <string.h>

#include "lib/lang/lang.h"

int LangFormatIs(const char *format, const char *conversions) {
  if (format == nullptr || conversions == nullptr) return 0;
  const char *want = conversions;
  for (const char *p = format; *p; p++) {
    if (*p != '%') continue;
    p++;
    if (*p == '%') continue;
    // Flags, width and precision, but no '*' (it would read an argument).
    while (*p && strchr("-+ #0123456789.", *p)) p++;
    if (*p == '\0' || *p != *want) return 0;
    want++;
  }
  return *want == '\0';
}
