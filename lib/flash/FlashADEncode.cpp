// Schedule encoder chosen by the receiver's system type.
#include "lib/firmware/firmware.h"
#include "lib/flash/flash.h"

// Picks the encoder by GetSystemType(); without a model list the type is ST_UNKNOWN, so the block
// keeps its old bytes.
int FlashADEncode(void *block, const FlashADInfo *info) {
  if (block == nullptr || info == nullptr) return 0;
  switch (GetSystemType()) {
    case ST_TMSS: return FlashADEncode_ST_TMSS(block, info);
    case ST_TMST: return FlashADEncode_ST_TMST(block, info);
    case ST_TMSC: return FlashADEncode_ST_TMSC(block, info);
    default: return 0;
  }
}
