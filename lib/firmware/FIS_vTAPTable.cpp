// Address of the firmware's table of running applications, null when unknown.
#include "lib/firmware/firmware_impl.h"

void *FIS_vTAPTable(void) { return FirmwareResolveCached(&FIS_CacheTAPTable, FWSYM_tapTask); }
