// 32-bit read in a chosen byte order.
#include "lib/recheader/recheader.h"

dword getDword(const byte *p, bool BigEndian) {
  if (BigEndian) return ((dword)p[0] << 24) | ((dword)p[1] << 16) | ((dword)p[2] << 8) | p[3];
  return (dword)p[0] | ((dword)p[1] << 8) | ((dword)p[2] << 16) | ((dword)p[3] << 24);
}
