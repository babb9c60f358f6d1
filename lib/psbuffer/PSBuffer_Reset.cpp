// Returns an assembler to the state PSBuffer_Init left it in.
#include "lib/psbuffer/psbuffer.h"

#include <string.h>

void PSBuffer_Reset(PSBuffer *Buffer) {
  if (Buffer == nullptr || Buffer->Slot[0].Data == nullptr) return;
  const word pid = Buffer->PID;
  const int32_t size = Buffer->BufferSize;
  // The memset below would wipe the only pointers this record holds to its arrays, so they are
  // carried across it.
  byte *data[2] = {Buffer->Slot[0].Data, Buffer->Slot[1].Data};
  PSBufferRun *run[2] = {Buffer->Slot[0].Run, Buffer->Slot[1].Run};
  memset(Buffer, 0, sizeof *Buffer);
  Buffer->PID = pid;
  Buffer->BufferSize = size;
  // With 0 here the next packet would count as discontinuous unless its counter were 1; 0xFF skips
  // that check.
  Buffer->LastCC = 0xFF;
  for (int i = 0; i < 2; i++) {
    Buffer->Slot[i].Data = data[i];
    Buffer->Slot[i].Run = run[i];
  }
  Buffer->FillIndex = 0;
  Buffer->Filling = &Buffer->Slot[0];
  Buffer->WritePtr = Buffer->Slot[0].Data;
}
