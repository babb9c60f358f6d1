// The next moment a daylight-saving rule takes effect.
#include "lib/time/time.h"

// The rule's transition at or after reference (0: now), in the reference's
// year or, once that one has passed, the next.
dword DST_CalcTransition(byte ordinal, byte weekday, byte month, byte hour, byte minute,
                         dword reference) {
  if (reference == 0) reference = Now(nullptr);
  word year;
  byte refMonth, day, weekDay;
  TAP_ExtractMjd(TFDate(reference), &year, &refMonth, &day, &weekDay);
  if (month < refMonth) year++;
  dword t = DST_GetNextTransition(ordinal, weekday, month, hour, minute, year);
  if (t < reference) t = DST_GetNextTransition(ordinal, weekday, month, hour, minute, year + 1);
  return t;
}
