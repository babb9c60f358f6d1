// Address of the firmware's table of on-screen regions, null when unknown.
#include "lib/firmware/firmware_impl.h"

void *FIS_vOsdMap(void) { return FirmwareResolveCached(&FIS_CacheOsdMap, FWSYM_osdInfo); }
