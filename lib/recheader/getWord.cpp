// 16-bit read in a chosen byte order.
#include "lib/recheader/recheader.h"

word getWord(const byte *p, bool BigEndian) {
  return BigEndian ? (word)((p[0] << 8) | p[1]) : (word)(p[0] | (p[1] << 8));
}
