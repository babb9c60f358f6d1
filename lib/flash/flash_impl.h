// Shared bodies of the flash codecs: the TMS types use one layout.
#pragma once

#include "lib/flash/flash.h"

int FlashADDecodeTMS(const void *block, FlashADInfo *info);
int FlashADEncodeTMS(void *block, const FlashADInfo *info);
int FlashTimeDecodeTMS(const void *block, FlashTimeInfo *info);
