// Lets the firmware bring its timer list up to date after a timer change.
#include "lib/firmware/firmware.h"

// Calls the firmware's update; does nothing on a firmware without it.
extern "C" void ApplTimer_OptimizeList(void) {
  void (*fw)(void) = (void (*)(void))FIS_fwApplTimer_OptimizeList();
  if (fw) fw();
}
