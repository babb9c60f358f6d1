// Parses one daylight-saving rule text and finds its next transition.
#include <stdio.h>

#include "lib/time/time.h"

// The text is "ordinal,weekday,month,hh:mm" (local standard time); ordinal
// above 5 counts as 5, weekday above 6 as 6, month above 12 as 12. 1 with the
// next transition at or after reference (0: now) in *out; 0 and *out = 0 when
// the text does not hold all five numbers.
int DST_ProcessRule(const char *text, dword *out, dword reference) {
  if (out) *out = 0;
  if (!text || !out) return 0;
  unsigned char ordinal, weekday, month, hour, minute;
  if (sscanf(text, "%hhu,%hhu,%hhu,%02hhu:%02hhu", &ordinal, &weekday, &month, &hour, &minute) !=
      5)
    return 0;
  if (ordinal > 5) ordinal = 5;
  if (weekday > 6) weekday = 6;
  if (month > 12) month = 12;
  *out = DST_CalcTransition(ordinal, weekday, month, hour, minute, reference);
  return 1;
}
