// 16-bit read in a chosen byte order.
#include "lib/bytes/bytes.h"
#include "lib/recheader/recheader.h"

word getWord(const byte *p, bool BigEndian) { return BigEndian ? GetBE16(p) : GetLE16(p); }
