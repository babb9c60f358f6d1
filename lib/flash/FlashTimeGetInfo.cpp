// Reads the firmware's time settings.
#include "lib/firmware/firmware.h"
#include "lib/flash/flash.h"

// Decodes the live settings block into info, which is a snapshot and does not follow later
// changes.
int FlashTimeGetInfo(FlashTimeInfo *info) {
  if (info == nullptr) return 0;
  const void *block = FIS_vFlashBlockTimeInfo();
  if (block == nullptr) return 0;
  return FlashTimeDecode(block, info);
}
