// Decoder of the TF7k7HDPVR model's recording header.
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

void HDD_DecodeRECHeader_ST_TF7k7HDPVR(const byte *Buffer, RecHeaderInfo *Info) {
  if (Buffer == nullptr || Info == nullptr) return;
  DecodeOld(Buffer, Info, kLayoutTF7k7);
}
