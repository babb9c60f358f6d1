// Address of the firmware's timer-list update, null when it is not exported.
#include "lib/firmware/firmware_impl.h"

void *FIS_fwApplTimer_OptimizeList(void) { return FirmwareResolveCached(&FIS_CacheApplTimer_OptimizeList, FWSYM_ApplTimer_OptimizeList); }
