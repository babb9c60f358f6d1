// Search text, capacity growth and the number conversion of the ini getters.
#include "lib/ini/ini_impl.h"

#include <string.h>

// Builds the text that finds and rewrites a key, picks the next buffer size and converts digits
// for the getters. Sizes and digit values are computed in 64 bits, so a result beyond 32 bits is
// noticed before it is narrowed.
size_t INIMakeSearchText(const char *key, char *search) {
  size_t n = strnlen(key, INI_KEY_MAX);
  memcpy(search, key, n);
  search[n] = '=';
  search[n + 1] = '\0';
  return n + 1;
}

dword INIGrowCapacity(dword capacity) {
  // An exact multiple also moves up: 1000 gives 1024, 1024 gives 2048.
  uint64_t grown = ((uint64_t)(capacity / INI_GROW_GRANULE) + 1) * INI_GROW_GRANULE;
  return grown > 0xFFFFFFFFull ? 0 : (dword)grown;
}

static int DigitValue(char c, int base) {
  int v;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else return -1;
  return v < base ? v : -1;
}

dword INIStrToU32(const char *text, int base) {
  int negative = 0;
  if (base == 10 && *text == '-') {
    negative = 1;
    text++;
  }
  uint64_t value = 0;
  int overflow = 0;
  for (int d; (d = DigitValue(*text, base)) >= 0; text++) {
    value = value * (uint64_t)base + (uint64_t)d;
    if (value > 0xFFFFFFFFull) {
      overflow = 1;
      value = 0xFFFFFFFFull;  // keeps the product in range while the digits run on
    }
  }
  // Overflow is decided before the sign, so "-4294967296" gives 0xFFFFFFFF too.
  if (overflow) return 0xFFFFFFFFu;
  dword u = (dword)value;
  return negative ? (dword)(0u - u) : u;
}
