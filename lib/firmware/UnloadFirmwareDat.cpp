// Forgets the kept model list.
#include "lib/firmware/firmware_impl.h"

// Frees the kept image and the system type learnt from it.
void UnloadFirmwareDat(void) {
  byte *image = FWDatImage.exchange(nullptr);
  FWDatSize.store(0);
  FWSystemType.store(ST_UNKNOWN, std::memory_order_relaxed);
  if (image) TAP_MemFree(image);
}
