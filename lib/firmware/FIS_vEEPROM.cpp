// The firmware's settings memory (timer pre-padding in byte 33, post-padding in byte 34), null when unknown.
#include "lib/firmware/firmware_impl.h"

void *FIS_vEEPROM(void) { return FirmwarePointerVariable(&FIS_CacheEEPROM, FWSYM_applEepromAddr); }
