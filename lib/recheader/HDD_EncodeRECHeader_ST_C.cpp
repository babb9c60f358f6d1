// Encoder of the C model's recording header.
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

void HDD_EncodeRECHeader_ST_C(byte *Buffer, const RecHeaderInfo *Info) {
  if (Buffer == nullptr || Info == nullptr) return;
  EncodeOld(Buffer, Info, kLayoutC);
}
