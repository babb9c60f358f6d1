// Encoder of the TMSC model's recording header.
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

void HDD_EncodeRECHeader_ST_TMSC(byte *Buffer, const RecHeaderInfo *Info) {
  if (Buffer == nullptr || Info == nullptr) return;
  EncodeTMS(Buffer, Info, TMS_CAB);
}
