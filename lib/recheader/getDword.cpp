// 32-bit read in a chosen byte order.
#include "lib/bytes/bytes.h"
#include "lib/recheader/recheader.h"

dword getDword(const byte *p, bool BigEndian) { return BigEndian ? GetBE32(p) : GetLE32(p); }
