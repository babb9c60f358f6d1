// Schedule decoder chosen by the receiver's system type.
#include "lib/firmware/firmware.h"
#include "lib/flash/flash.h"

// Dispatches on GetSystemType(): the three TMS types lead to one shared layout decoder, while
// other types, ST_UNKNOWN included, leave info untouched.
int FlashADDecode(const void *block, FlashADInfo *info) {
  if (block == nullptr || info == nullptr) return 0;
  switch (GetSystemType()) {
    case ST_TMSS: return FlashADDecode_ST_TMSS(block, info);
    case ST_TMST: return FlashADDecode_ST_TMST(block, info);
    case ST_TMSC: return FlashADDecode_ST_TMSC(block, info);
    default: return 0;
  }
}
