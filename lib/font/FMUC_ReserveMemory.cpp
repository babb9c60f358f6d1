// Heap memory of the font manager.
#include "lib/font/font.h"

// TAP_MemAlloc; the requester names the caller. Null when the heap has no room
// (or for size 0).
void *FMUC_ReserveMemory(const char *Requester, dword Size) {
  (void)Requester;
  if (Size == 0) return nullptr;
  return TAP_MemAlloc(Size);
}
