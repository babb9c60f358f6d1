// The firmware's auto-decrypt schedule block, null when unknown.
#include "lib/firmware/firmware_impl.h"

void *FIS_vFlashBlockAutoDec(void) { return FirmwarePointerVariable(&FIS_CacheAutoDec, FWSYM_autoDec); }
