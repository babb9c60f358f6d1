// Releases the arrays of an assembler.
#include "lib/psbuffer/psbuffer.h"

#include <string.h>

// Frees whichever of the four arrays exist and clears the record, so that the
// record reads as "never publishes"; a null record is ignored.
void PSBuffer_Free(PSBuffer *Buffer) {
  if (Buffer == nullptr) return;
  for (int i = 0; i < 2; i++) {
    if (Buffer->Slot[i].Data != nullptr) TAP_MemFree(Buffer->Slot[i].Data);
    if (Buffer->Slot[i].Run != nullptr) TAP_MemFree(Buffer->Slot[i].Run);
  }
  memset(Buffer, 0, sizeof *Buffer);
}
