// Time settings decoder chosen by the receiver's system type.
#include "lib/firmware/firmware.h"
#include "lib/flash/flash.h"

int FlashTimeDecode(const void *block, FlashTimeInfo *info) {
  if (block == nullptr || info == nullptr) return 0;
  switch (GetSystemType()) {
    case ST_TMSS: return FlashTimeDecode_ST_TMSS(block, info);
    case ST_TMST: return FlashTimeDecode_ST_TMST(block, info);
    case ST_TMSC: return FlashTimeDecode_ST_TMSC(block, info);
    default: return 0;
  }
}
