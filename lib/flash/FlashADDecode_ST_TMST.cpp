// Schedule decoder of system type ST_TMST.
#include "lib/flash/flash_impl.h"

int FlashADDecode_ST_TMST(const void *block, FlashADInfo *info) { return FlashADDecodeTMS(block, info); }
