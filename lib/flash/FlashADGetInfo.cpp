// Reads the firmware's auto-decrypt schedule.
#include "lib/firmware/firmware.h"
#include "lib/flash/flash.h"

// Fetches the schedule block's address anew on each call and decodes straight from firmware
// memory.
int FlashADGetInfo(FlashADInfo *info) {
  if (info == nullptr) return 0;
  const void *block = FIS_vFlashBlockAutoDec();
  if (block == nullptr) return 0;
  return FlashADDecode(block, info);
}
