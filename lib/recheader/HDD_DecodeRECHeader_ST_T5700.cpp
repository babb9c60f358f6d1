// Decoder of the T5700 model's recording header.
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

void HDD_DecodeRECHeader_ST_T5700(const byte *Buffer, RecHeaderInfo *Info) {
  if (Buffer == nullptr || Info == nullptr) return;
  DecodeOld(Buffer, Info, kLayoutT5700);
}
