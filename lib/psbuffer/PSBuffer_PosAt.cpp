// File position of one byte of an assembled unit.
#include "lib/psbuffer/psbuffer.h"

// The file offset of Unit->Data[Offset]; 0 for a null unit or an offset
// outside 0..Length-1. The run holding the byte is found by bisection: a few
// steps even for the largest unit, and only asked for at start codes.
uint64_t PSBuffer_PosAt(const PSBufferSlot *Unit, int32_t Offset) {
  if (Unit == nullptr || Offset < 0 || Offset >= Unit->Length || Unit->Runs <= 0) return 0;
  int32_t lo = 0, hi = Unit->Runs - 1;  // the last run starting at or before Offset
  while (lo < hi) {
    int32_t mid = lo + (hi - lo + 1) / 2;
    if (Unit->Run[mid].Start <= Offset)
      lo = mid;
    else
      hi = mid - 1;
  }
  const PSBufferRun &r = Unit->Run[lo];
  return Unit->BasePos + r.Delta + (uint64_t)(Offset - r.Start);
}
