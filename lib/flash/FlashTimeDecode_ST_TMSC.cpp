// Time settings decoder of system type ST_TMSC.
#include "lib/flash/flash_impl.h"

int FlashTimeDecode_ST_TMSC(const void *block, FlashTimeInfo *info) { return FlashTimeDecodeTMS(block, info); }
