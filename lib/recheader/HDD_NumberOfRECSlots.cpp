// Number of recordings the receiver can make at once.
#include "lib/bytes/bytes.h"
#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

// The slot count of this model's record in the model list, cached once
// known; 2 when there is no list, no matching record or a count of 0.
dword HDD_NumberOfRECSlots(void) {
  if (MaxRecStreams != 0) return MaxRecStreams;
  const byte *r = FindModelRecord(GetSysID());
  if (r != nullptr) {
    MaxRecStreams = GetLE32(r + FWDAT_REC_RECSLOTS);
  }
  if (MaxRecStreams == 0) MaxRecStreams = 2;
  return MaxRecStreams;
}
