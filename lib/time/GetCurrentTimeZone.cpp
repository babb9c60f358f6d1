// The receiver's standard time zone and daylight-saving state.
#include "lib/time/time_impl.h"

// Standard offset (the firmware's current offset less the hour of daylight
// saving while it is in effect) and the daylight-saving flag, both optional;
// 0 (outputs untouched) when the firmware's time settings cannot be read.
int GetCurrentTimeZone(short *offset, int *dst) {
  short utcOffset;
  int state;
  if (!TimeReadFirmwareZone(&utcOffset, &state)) return 0;
  int inEffect = state == DSTSTATE_ACTIVE;
  if (offset) *offset = (short)(utcOffset - (inEffect ? 60 : 0));
  if (dst) *dst = inEffect;
  return 1;
}
