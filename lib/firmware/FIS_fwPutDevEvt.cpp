// Address of the firmware's device-event entry, null when it is not exported.
#include "lib/firmware/firmware_impl.h"

void *FIS_fwPutDevEvt(void) { return FirmwareResolveCached(&FIS_CachePutDevEvt, FWSYM_PutDevEvt); }
