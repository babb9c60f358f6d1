// Encodes a recording header for any supported receiver model.
#include <string.h>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"

// Clears the whole work buffer, then hands it to the encoder of the chosen model; type 0 is first
// replaced by the running receiver's type. The clearing must come first, because the model
// encoders write only the used bytes of a text and count on zeros behind it.
int HDD_EncodeRECHeader(byte *Buffer, const RecHeaderInfo *Info, int SystemType) {
  if (Buffer == nullptr || Info == nullptr) return 0;
  if (SystemType == 0) SystemType = GetSystemType();
  memset(Buffer, 0, RECHEADER_BUFFER_SIZE);
  switch (SystemType) {
    case ST_S: HDD_EncodeRECHeader_ST_S(Buffer, Info); return 1;
    case ST_T: HDD_EncodeRECHeader_ST_T(Buffer, Info); return 1;
    case ST_C: HDD_EncodeRECHeader_ST_C(Buffer, Info); return 1;
    case ST_T5700: HDD_EncodeRECHeader_ST_T5700(Buffer, Info); return 1;
    case ST_TMSS: HDD_EncodeRECHeader_ST_TMSS(Buffer, Info); return 1;
    case ST_TMST: HDD_EncodeRECHeader_ST_TMST(Buffer, Info); return 1;
    case ST_TMSC: HDD_EncodeRECHeader_ST_TMSC(Buffer, Info); return 1;
    case ST_T5800: HDD_EncodeRECHeader_ST_T5800(Buffer, Info); return 1;
    case ST_TF7k7HDPVR: HDD_EncodeRECHeader_ST_TF7k7HDPVR(Buffer, Info); return 1;
    default: return SystemType >= 13 ? 1 : 0;
  }
}
