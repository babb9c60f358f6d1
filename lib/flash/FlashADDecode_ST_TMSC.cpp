// Schedule decoder of system type ST_TMSC.
#include "lib/flash/flash_impl.h"

int FlashADDecode_ST_TMSC(const void *block, FlashADInfo *info) { return FlashADDecodeTMS(block, info); }
