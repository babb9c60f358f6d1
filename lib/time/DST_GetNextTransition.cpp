// The day and time a daylight-saving rule names in a given year.
#include "lib/time/time.h"

// TF time of the ordinal-th weekday of month at hour:minute; ordinal 5 (or a
// fifth weekday the month lacks) is the last one. Ordinal 0 counts as 1 and
// month 0 as January, so no rule can name a day outside its month.
dword DST_GetNextTransition(byte ordinal, byte weekday, byte month, byte hour, byte minute,
                            word year) {
  if (ordinal < 1) ordinal = 1;
  if (ordinal > 5) ordinal = 5;
  if (weekday > 6) weekday = 6;
  if (month < 1) month = 1;
  if (month > 12) month = 12;

  word d1 = TAP_MakeMjd(year, month, 1);
  word y;
  byte m, d, w1;
  TAP_ExtractMjd(d1, &y, &m, &d, &w1);
  int day = d1 + (weekday - w1) + (weekday < w1 ? 7 : 0) + (ordinal - 1) * 7;
  byte wd;
  TAP_ExtractMjd((word)day, &y, &m, &d, &wd);
  if (m != month) day -= 7;
  return TFMake((word)day, hour, minute);
}
