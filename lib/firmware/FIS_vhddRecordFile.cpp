// Address of the firmware's table of files being recorded, null when unknown.
#include "lib/firmware/firmware_impl.h"

void *FIS_vhddRecordFile(void) { return FirmwareResolveCached(&FIS_CachehddRecordFile, FWSYM_hddRecordFile); }
