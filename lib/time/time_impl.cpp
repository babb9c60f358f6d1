// Access to the firmware's time settings block for the time family.
#include "lib/time/time_impl.h"

#include "lib/bytes/bytes.h"

int TimeReadFirmwareZone(short *utcOffset, int *dstState) {
  SYSTEM_TYPE type = GetSystemType();
  if (type != ST_TMSS && type != ST_TMST && type != ST_TMSC) return 0;
  const byte *block = (const byte *)FIS_vFlashBlockTimeInfo();
  if (!block) return 0;
  *utcOffset = (short)GetLE16(block + TIMEBLOCK_UTCOFFSET);
  *dstState = block[TIMEBLOCK_DSTSTATE] & 0x03;
  return 1;
}
