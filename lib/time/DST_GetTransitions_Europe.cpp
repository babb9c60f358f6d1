// The next transitions of the European daylight-saving rule.
#include "lib/time/time.h"

// European daylight saving starts on the last Sunday of March and ends on the
// last Sunday of October, both at 01:00 UTC in every zone that follows it.
// start and end (each optional) get the next ones at or after reference
// (UTC; 0: now) as UTC TF times.
void DST_GetTransitions_Europe(dword *start, dword *end, dword reference) {
  if (start) *start = DST_CalcTransition(5, 6, 3, 1, 0, reference);
  if (end) *end = DST_CalcTransition(5, 6, 10, 1, 0, reference);
}
