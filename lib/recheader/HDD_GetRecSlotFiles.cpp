// The firmware's file records of one recording slot.
#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"

// The firmware's slot table: one 12-byte entry per slot, three 32-bit
// file-record addresses each; the first is the slot's recording stream.
static constexpr size_t SLOT_ENTRY_SIZE = 12;

int HDD_GetRecSlotFiles(byte Slot, void **File1, void **File2, void **File3) {
  const byte *table = (const byte *)FIS_vhddRecordFile();
  dword slots = HDD_NumberOfRECSlots();
  void **out[3] = {File1, File2, File3};
  if (table != nullptr && Slot < slots) {
    for (int i = 0; i < 3; i++)
      if (out[i] != nullptr) *out[i] = PtrFromWord(GetWordAt(table, Slot * SLOT_ENTRY_SIZE + 4 * i));
    return 1;
  }
  for (int i = 0; i < 3; i++)
    if (out[i] != nullptr) *out[i] = nullptr;
  return 0;
}
