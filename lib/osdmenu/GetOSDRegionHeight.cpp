// Height of a region from the firmware's OSD map.
#include "lib/bytes/bytes.h"
#include "lib/firmware/firmware.h"
#include "lib/osdmenu/osdmenu_impl.h"

dword GetOSDRegionHeight(word Region) {
  const byte *map = (const byte *)FIS_vOsdMap();
  if (map == nullptr || Region >= OSDMAP_REGIONS) return 0;
  const byte *rec = map + (size_t)Region * OSDMAP_RECORD_SIZE;
  return GetLE16(rec + OSDMAP_H);
}
