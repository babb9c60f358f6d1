// Decoder of the TF7k7HDPVR model's recording header.
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

// This model stores its fields little-endian whatever its version bytes say:
// its own encoder writes them as 0x50 0x00, which the version test alone
// would take for a big-endian header.
void HDD_DecodeRECHeader_ST_TF7k7HDPVR(const byte *Buffer, RecHeaderInfo *Info) {
  if (Buffer == nullptr || Info == nullptr) return;
  WrongEndian = false;
  DecodeOld(Buffer, Info, kLayoutTF7k7);
}
