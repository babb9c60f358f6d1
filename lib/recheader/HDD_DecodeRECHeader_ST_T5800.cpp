// Decoder of the T5800 model's recording header.
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

void HDD_DecodeRECHeader_ST_T5800(const byte *Buffer, RecHeaderInfo *Info) {
  if (Buffer == nullptr || Info == nullptr) return;
  DecodeOld(Buffer, Info, kLayoutT5800);
}
