// Time settings decoder of system type ST_TMSS.
#include "lib/flash/flash_impl.h"

int FlashTimeDecode_ST_TMSS(const void *block, FlashTimeInfo *info) { return FlashTimeDecodeTMS(block, info); }
