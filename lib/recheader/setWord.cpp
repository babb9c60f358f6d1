// 16-bit store in a chosen byte order.
#include "lib/bytes/bytes.h"
#include "lib/recheader/recheader.h"

void setWord(byte *p, word Value, bool BigEndian) {
  if (BigEndian)
    PutBE16(p, Value);
  else
    PutLE16(p, Value);
}
