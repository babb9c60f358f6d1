// The receiver's system type, from the model list record of its model id.
#include "lib/bytes/bytes.h"
#include "lib/firmware/firmware_impl.h"

// Cached once known; ST_UNKNOWN (looked up again next time) without a model
// list or a record for GetSysID().
SYSTEM_TYPE GetSystemType(void) {
  int cached = FWSystemType.load(std::memory_order_relaxed);
  if (cached != ST_UNKNOWN) return (SYSTEM_TYPE)cached;
  const byte *rec, *end;
  if (!LoadFirmwareDat(nullptr, &rec, &end)) return ST_UNKNOWN;
  word id = GetSysID();
  for (; rec + FWDAT_REC_SIZE <= end; rec += FWDAT_REC_SIZE) {
    if (GetLE16(rec + FWDAT_REC_SYSID) != id) continue;
    int type = (int)GetLE32(rec + FWDAT_REC_SYSTYPE);
    if (type != ST_UNKNOWN) FWSystemType.store(type, std::memory_order_relaxed);
    return (SYSTEM_TYPE)type;
  }
  return ST_UNKNOWN;
}
