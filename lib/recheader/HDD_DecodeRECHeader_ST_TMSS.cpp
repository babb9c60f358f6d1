// Decoder of the TMSS model's recording header.
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

void HDD_DecodeRECHeader_ST_TMSS(const byte *Buffer, RecHeaderInfo *Info) {
  if (Buffer == nullptr || Info == nullptr) return;
  DecodeTMS(Buffer, Info, TMS_SAT);
}
