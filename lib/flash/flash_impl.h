// Shared bodies of the flash codecs: the TMS types use one layout.
#pragma once

#include "lib/flash/flash.h"

word FlashGetLE16(const byte *p);
dword FlashGetLE32(const byte *p);
void FlashPutLE32(byte *p, dword value);

int FlashADDecodeTMS(const void *block, FlashADInfo *info);
int FlashADEncodeTMS(void *block, const FlashADInfo *info);
int FlashTimeDecodeTMS(const void *block, FlashTimeInfo *info);
