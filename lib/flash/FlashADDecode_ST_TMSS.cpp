// Schedule decoder of system type ST_TMSS.
#include "lib/flash/flash_impl.h"

int FlashADDecode_ST_TMSS(const void *block, FlashADInfo *info) { return FlashADDecodeTMS(block, info); }
