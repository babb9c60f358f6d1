// Time settings decoder of system type ST_TMST.
#include "lib/flash/flash_impl.h"

int FlashTimeDecode_ST_TMST(const void *block, FlashTimeInfo *info) { return FlashTimeDecodeTMS(block, info); }
