// Time since the system started, from the kernel's uptime file.
#include <stdio.h>

#include "lib/time/time.h"
#include "platform/boxfile.h"

// Hundredths of a second (wrapping like a 32-bit counter); 0 when the file
// cannot be read or holds no number. The kernel writes "seconds.hundredths";
// leading blanks and a '+' are passed over, fraction digits after the second
// are dropped, a sign '-' or anything else reads as no number.
dword GetUptime(void) {
  char line[128];
  FILE *f = BoxFopen("/proc/uptime", "r");
  if (!f) return 0;
  char *got = BoxFgets(line, sizeof line, f);
  fclose(f);
  if (!got) return 0;

  // Digits, not floating point: the text is read the same whatever the locale,
  // every hundredth is exact, and the 32-bit arithmetic wraps exactly as the
  // counter does however long the number is.
  const char *p = line;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  if (*p == '+') p++;
  dword hundredths = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; p++, digits++) hundredths = hundredths * 10u + (dword)(*p - '0');
  hundredths *= 100u;
  if (*p == '.') {
    p++;
    for (dword scale = 10; *p >= '0' && *p <= '9'; p++, digits++, scale /= 10)
      hundredths += (dword)(*p - '0') * scale;
  }
  return digits ? hundredths : 0;
}
