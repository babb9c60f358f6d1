// The model name the model list gives for a system id.
#include "lib/bytes/bytes.h"
#include "lib/firmware/firmware_impl.h"

// Name of the first record with that id (16-bit compare); "???" without one.
const char *GetToppyString(word systemId) {
  const byte *rec, *end;
  if (!LoadFirmwareDat(nullptr, &rec, &end)) return "???";
  for (; rec + FWDAT_REC_SIZE <= end; rec += FWDAT_REC_SIZE)
    if (GetLE16(rec + FWDAT_REC_SYSID) == systemId) return (const char *)(rec + FWDAT_REC_NAME);
  return "???";
}
