// Posts a device event to the firmware (0xEF00 switches the receiver off).
#include "lib/firmware/firmware.h"

// The firmware's result for the event; 0 when the firmware offers no entry.
dword PutDevEvent(word event, dword parameter) {
  dword (*fw)(word, dword) = (dword(*)(word, dword))FIS_fwPutDevEvt();
  return fw ? fw(event, parameter) : 0;
}
