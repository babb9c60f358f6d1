// Time since the system started, from the kernel's uptime file.
#include <locale.h>
#include <math.h>
#include <stdio.h>

#include "lib/time/time.h"
#include "platform/boxpath.h"

// Hundredths of a second (wrapping like a 32-bit counter); 0 when the file
// cannot be read or holds no number.
dword GetUptime(void) {
  char host[1024], line[128];
  if (!BoxPath("/proc/uptime", host, sizeof host)) return 0;
  FILE *f = fopen(host, "r");
  if (!f) return 0;
  char *got = fgets(line, sizeof line, f);
  fclose(f);
  if (!got) return 0;

  // The number always has a decimal point, whatever locale the host set.
  double seconds = 0;
  int n = 0;
  locale_t posix = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  if (posix) {
    locale_t old = uselocale(posix);
    n = sscanf(line, "%lf", &seconds);
    uselocale(old);
    freelocale(posix);
  }
  if (n != 1 || !(seconds >= 0) || isinf(seconds)) return 0;
  return (dword)fmod(seconds * 100.0, 4294967296.0);
}
