// Schedule encoder of system type ST_TMST.
#include "lib/flash/flash_impl.h"

int FlashADEncode_ST_TMST(void *block, const FlashADInfo *info) { return FlashADEncodeTMS(block, info); }
