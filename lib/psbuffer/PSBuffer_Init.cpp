// Sets up an assembler: clears the record and allocates both slots.
#include "lib/psbuffer/psbuffer.h"

#include <string.h>

// 1 when all four arrays were allocated; on any failure the ones already
// obtained are released again and the record is left cleared (so a later
// PSBuffer_Free is harmless and the buffer never publishes).
int PSBuffer_Init(PSBuffer *Buffer, word PID, int32_t Size) {
  if (Buffer == nullptr) return 0;
  memset(Buffer, 0, sizeof *Buffer);
  if (Size <= 0) return 0;
  Buffer->PID = PID;
  Buffer->BufferSize = Size;
  Buffer->LastCC = 0xFF;
  int ok = 1;
  for (int i = 0; i < 2; i++) {
    Buffer->Slot[i].Data = (byte *)TAP_MemAlloc((dword)Size);
    Buffer->Slot[i].Run = (PSBufferRun *)TAP_MemAlloc((dword)Size * (dword)sizeof(PSBufferRun));
    if (Buffer->Slot[i].Data == nullptr || Buffer->Slot[i].Run == nullptr) ok = 0;
  }
  if (!ok) {
    PSBuffer_Free(Buffer);
    return 0;
  }
  Buffer->FillIndex = 0;
  Buffer->Filling = &Buffer->Slot[0];
  Buffer->WritePtr = Buffer->Slot[0].Data;
  return 1;
}
