// Parses one daylight-saving rule text and finds its next transition.
#include <limits.h>

#include "lib/time/time.h"

// One number of the rule as the firmware's C library reads an unsigned byte:
// blanks before it are passed over, then at most width characters (0: any)
// of an optional sign and decimal digits. The value is taken modulo 256 (a
// '-' negates it first; beyond ULONG_MAX it stays ULONG_MAX, i.e. 255). The
// position after it, or null when there is no digit.
static const char *RuleNumber(const char *p, int width, unsigned char *out) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  int left = width > 0 ? width : INT_MAX;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    p++;
    left--;
  }
  unsigned long value = 0;
  bool saturated = false;
  const char *first = p;
  for (; left > 0 && *p >= '0' && *p <= '9'; p++, left--) {
    unsigned long digit = (unsigned long)(*p - '0');
    if (value > (ULONG_MAX - digit) / 10) saturated = true;
    value = value * 10 + digit;
  }
  if (p == first) return nullptr;
  if (saturated)
    value = ULONG_MAX;
  else if (negative)
    value = 0ul - value;
  *out = (unsigned char)value;
  return p;
}

// The text is "ordinal,weekday,month,hh:mm" (local standard time); ordinal
// above 5 counts as 5, weekday above 6 as 6, month above 12 as 12; hour and
// minute have at most two characters and anything after the minute is ignored.
// 1 with the next transition at or after reference (0: now) in *out; 0 and
// *out = 0 when the text does not hold all five numbers.
int DST_ProcessRule(const char *text, dword *out, dword reference) {
  if (out) *out = 0;
  if (!text || !out) return 0;
  struct Field {
    int width;
    char after;  // the separator that must follow; 0 for the last
  };
  static const Field kFields[5] = {{0, ','}, {0, ','}, {0, ','}, {2, ':'}, {2, 0}};
  unsigned char value[5];
  const char *p = text;
  for (int i = 0; i < 5; i++) {
    p = RuleNumber(p, kFields[i].width, &value[i]);
    if (!p) return 0;
    if (kFields[i].after && *p++ != kFields[i].after) return 0;
  }
  unsigned char ordinal = value[0], weekday = value[1], month = value[2];
  if (ordinal > 5) ordinal = 5;
  if (weekday > 6) weekday = 6;
  if (month > 12) month = 12;
  *out = DST_CalcTransition(ordinal, weekday, month, value[3], value[4], reference);
  return 1;
}
