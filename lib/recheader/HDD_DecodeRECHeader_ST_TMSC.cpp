// Decoder of the TMSC model's recording header.
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

void HDD_DecodeRECHeader_ST_TMSC(const byte *Buffer, RecHeaderInfo *Info) {
  if (Buffer == nullptr || Info == nullptr) return;
  DecodeTMS(Buffer, Info, TMS_CAB);
}
