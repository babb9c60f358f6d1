// Returns font manager memory to the heap.
#include "lib/font/font.h"

// TAP_MemFree; nothing for a null pointer.
void FMUC_FreeMemory(const char *Requester, void *Pointer) {
  (void)Requester;
  if (Pointer) TAP_MemFree(Pointer);
}
