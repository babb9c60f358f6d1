// Encoder of the T5800 model's recording header.
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

void HDD_EncodeRECHeader_ST_T5800(byte *Buffer, const RecHeaderInfo *Info) {
  if (Buffer == nullptr || Info == nullptr) return;
  EncodeOld(Buffer, Info, kLayoutT5800);
}
