// 32-bit store in a chosen byte order.
#include "lib/bytes/bytes.h"
#include "lib/recheader/recheader.h"

void setDword(byte *p, dword Value, bool BigEndian) {
  if (BigEndian)
    PutBE32(p, Value);
  else
    PutLE32(p, Value);
}
