// Broadcast UTC times to local time by the chosen daylight-saving rule.
#include "lib/time/time.h"

// Local TF time of utc; *offset (optional) gets the offset applied in minutes.
// Under the firmware rule the firmware converts; a firmware without that
// conversion gets the standard offset and daylight-saving state applied here,
// so a recording never receives a local time of 0.
dword UTC2LocalTime(dword utc, short *offset) {
  if (DSTRule == DSTRULE_Undetermined) DST_GetDefaultDSTRule();
  short standard = 60;
  int dst = 0;
  if (!GetCurrentTimeZone(&standard, &dst)) {
    standard = 60;
    dst = 0;
  }
  short applied;
  dword local;
  if (DSTRule == DSTRULE_Europe || DSTRule == DSTRULE_Manual) {
    dword s, e;
    if (DSTRule == DSTRULE_Europe)
      DST_GetTransitions_Europe(&s, &e, utc);
    else
      DST_GetTransitions_Manual(&s, &e);
    int inDst = s < e ? (s <= utc && utc < e) : (utc < e || utc >= s);
    applied = (short)(standard + (inDst ? 60 : 0));
    local = AddTime(utc, applied);
  } else {
    applied = (short)(standard + (dst ? 60 : 0));
    local = FIS_fwAppl_TimeToLocal() ? Appl_TimeToLocal(utc) : AddTime(utc, applied);
  }
  if (offset) *offset = applied;
  return local;
}
