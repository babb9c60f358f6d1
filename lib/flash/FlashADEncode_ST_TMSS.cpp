// Schedule encoder of system type ST_TMSS.
#include "lib/flash/flash_impl.h"

int FlashADEncode_ST_TMSS(void *block, const FlashADInfo *info) { return FlashADEncodeTMS(block, info); }
