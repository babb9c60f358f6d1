// Decodes a recording header of any supported receiver model.
#include <string.h>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

// TF7k7HDPVR headers keep magic and version behind the model's prefix block.
static constexpr size_t TF7K7_HEADER_START = 1232;

// Version words that, read little-endian, show a big-endian header: 0x5000,
// 0x8000 and 0x5010 stored high byte first.
static bool IsSwappedVersion(word v) { return v == 80 || v == 128 || v == 4176; }

int HDD_DecodeRECHeader(const byte *Buffer, RecHeaderInfo *Info, int SystemType) {
  if (Buffer == nullptr || Info == nullptr) return 0;
  if (SystemType == 0) SystemType = GetSystemType();
  memset(Info, 0, sizeof *Info);
  const byte *h = Buffer + (SystemType == ST_TF7k7HDPVR ? TF7K7_HEADER_START : 0);
  Info->HeaderMagic = getDword(h + INF_HEADERMAGIC, true);
  if (Info->HeaderMagic != INF_MAGIC_BE) return 0;
  Info->HeaderVersion = getWord(h + INF_HEADERVERSION, false);
  WrongEndian = IsSwappedVersion(Info->HeaderVersion);
  if (WrongEndian) Info->HeaderVersion = getWord(h + INF_HEADERVERSION, true);
  switch (SystemType) {
    case ST_S: HDD_DecodeRECHeader_ST_S(Buffer, Info); return 1;
    case ST_T: HDD_DecodeRECHeader_ST_T(Buffer, Info); return 1;
    case ST_C: HDD_DecodeRECHeader_ST_C(Buffer, Info); return 1;
    case ST_T5700: HDD_DecodeRECHeader_ST_T5700(Buffer, Info); return 1;
    case ST_TMSS: HDD_DecodeRECHeader_ST_TMSS(Buffer, Info); return 1;
    case ST_TMST: HDD_DecodeRECHeader_ST_TMST(Buffer, Info); return 1;
    case ST_TMSC: HDD_DecodeRECHeader_ST_TMSC(Buffer, Info); return 1;
    case ST_T5800: HDD_DecodeRECHeader_ST_T5800(Buffer, Info); return 1;
    case ST_TF7k7HDPVR: HDD_DecodeRECHeader_ST_TF7k7HDPVR(Buffer, Info); return 1;
    default: return SystemType >= 13 ? 1 : 0;
  }
}
