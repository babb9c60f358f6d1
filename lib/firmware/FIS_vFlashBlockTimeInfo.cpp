// The firmware's time settings block, null when unknown.
#include "lib/firmware/firmware_impl.h"

void *FIS_vFlashBlockTimeInfo(void) { return FirmwarePointerVariable(&FIS_CacheTimeInfo, FWSYM_timeInfo); }
