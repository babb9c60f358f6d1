// The receiver's current local time.
#include "lib/time/time.h"

// TF time of TAP_GetTime; its seconds go to the optional byte.
dword Now(byte *seconds) {
  word mjd = 0;
  byte hour = 0, minute = 0, sec = 0;
  TAP_GetTime(&mjd, &hour, &minute, &sec);
  if (seconds) *seconds = sec;
  return TFMake(mjd, hour, minute);
}
