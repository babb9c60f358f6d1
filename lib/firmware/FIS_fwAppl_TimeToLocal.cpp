// Address of the firmware's UTC-to-local conversion, null when it is not exported.
#include "lib/firmware/firmware_impl.h"

void *FIS_fwAppl_TimeToLocal(void) { return FirmwareResolveCached(&FIS_CacheAppl_TimeToLocal, FWSYM_Appl_TimeToLocal); }
