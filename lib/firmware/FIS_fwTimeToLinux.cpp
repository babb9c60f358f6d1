// Address of the firmware's TF-time to Unix-time conversion, null when it is not exported.
#include "lib/firmware/firmware_impl.h"

void *FIS_fwTimeToLinux(void) { return FirmwareResolveCached(&FIS_CacheTimeToLinux, FWSYM_PvrTimeToLinux); }
