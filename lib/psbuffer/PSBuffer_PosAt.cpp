// File position of one byte of an assembled unit.
#include "lib/psbuffer/psbuffer.h"

// The file offset of Unit->Data[Offset]; 0 for a null unit or an offset
// outside 0..Length-1.
uint64_t PSBuffer_PosAt(const PSBufferSlot *Unit, int32_t Offset) {
  if (Unit == nullptr || Offset < 0 || Offset >= Unit->Length) return 0;
  return Unit->Pos[Offset];
}
