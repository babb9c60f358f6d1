// Schedule encoder of system type ST_TMSC.
#include "lib/flash/flash_impl.h"

int FlashADEncode_ST_TMSC(void *block, const FlashADInfo *info) { return FlashADEncodeTMS(block, info); }
