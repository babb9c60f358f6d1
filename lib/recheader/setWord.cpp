// 16-bit store in a chosen byte order.
#include "lib/recheader/recheader.h"

void setWord(byte *p, word Value, bool BigEndian) {
  p[BigEndian ? 0 : 1] = (byte)(Value >> 8);
  p[BigEndian ? 1 : 0] = (byte)Value;
}
