// The firmware's own conversion of a TF time to a Unix time.
#include "lib/firmware/firmware.h"

// Unix time as the firmware computes it; 0xFE00 on a firmware without it.
dword PvrTimeToLinux(dword tfTime) {
  dword (*fw)(dword) = (dword(*)(dword))FIS_fwTimeToLinux();
  return fw ? fw(tfTime) : 0xFE00;
}
