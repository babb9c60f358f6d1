// 32-bit store in a chosen byte order.
#include "lib/recheader/recheader.h"

void setDword(byte *p, dword Value, bool BigEndian) {
  for (int i = 0; i < 4; i++) p[BigEndian ? 3 - i : i] = (byte)(Value >> (8 * i));
}
