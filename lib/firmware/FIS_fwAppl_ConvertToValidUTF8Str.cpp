// Address of the firmware's conversion to valid UTF-8; its presence tells a firmware that keeps names in UTF-8.
#include "lib/firmware/firmware_impl.h"

void *FIS_fwAppl_ConvertToValidUTF8Str(void) { return FirmwareResolveCached(&FIS_CacheAppl_ConvertToValidUTF8Str, FWSYM_Appl_ConvertToValidUTF8Str); }
