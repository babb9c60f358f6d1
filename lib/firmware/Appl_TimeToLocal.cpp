// The firmware's own conversion of a UTC TF time to local time.
#include "lib/firmware/firmware.h"

// Local TF time as the firmware computes it; 0 on a firmware without it.
extern "C" dword Appl_TimeToLocal(dword utc) {
  dword (*fw)(dword) = (dword(*)(dword))FIS_fwAppl_TimeToLocal();
  return fw ? fw(utc) : 0;
}
