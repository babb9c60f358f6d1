// Encoder of the TF7k7HDPVR model's recording header.
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

void HDD_EncodeRECHeader_ST_TF7k7HDPVR(byte *Buffer, const RecHeaderInfo *Info) {
  if (Buffer == nullptr || Info == nullptr) return;
  EncodeOld(Buffer, Info, kLayoutTF7k7);
}
