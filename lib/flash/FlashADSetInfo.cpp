// Overwrites the firmware's auto-decrypt schedule; the firmware reads it at
// its own times, without a lock.
#include "lib/firmware/firmware.h"
#include "lib/flash/flash.h"

int FlashADSetInfo(const FlashADInfo *info) {
  if (info == nullptr) return 0;
  void *block = FIS_vFlashBlockAutoDec();
  if (block == nullptr) return 0;
  return FlashADEncode(block, info);
}
