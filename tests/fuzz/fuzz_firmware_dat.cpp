// Fuzzes the model list "FirmwareTMS.dat": arbitrary file contents taken as a
// list read from disk would be, then every reader of it. A kept list never
// claims records beyond its end, each model name is terminated inside its
// field, the lookups stay inside the list, and unloading frees it.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lib/firmware/firmware.h"
#include "lib/firmware/firmware_impl.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  long heap = SimLiveHeapBlocks();
  // As the file reader leaves it: exactly the file's bytes and one more.
  byte *image = (byte *)TAP_MemAlloc((dword)size + 1);
  if (!image) return 0;
  memcpy(image, data, size);
  image[size] = 0xEE;
  int kept = LoadFirmwareDatImage(image, (dword)size);
  // A refused list is not kept (asked of the kept image itself: the reader
  // would look for the file on disk then).
  if (!kept) FuzzCheck(FWDatImage.load() == nullptr);
  const byte *header = nullptr, *records = nullptr, *after = nullptr;
  if (kept) {
    FuzzCheck(LoadFirmwareDat(&header, &records, &after) == 1);
    FuzzCheck(header == image && records == image + FWDAT_HDR_SIZE);
    FuzzCheck(after >= records && after <= image + size);
    FuzzCheck((size_t)(after - records) % FWDAT_REC_SIZE == 0);
    for (const byte *rec = records; rec < after; rec += FWDAT_REC_SIZE)
      FuzzCheck(memchr(rec + FWDAT_REC_NAME, 0, FWDAT_REC_NAME_SIZE) != nullptr);
    // Model ids the list names, and one it may lack.
    word ids[3] = {0, 22010, 0xFFFF};
    if (after > records) ids[0] = (word)(records[FWDAT_REC_SYSID] | records[FWDAT_REC_SYSID + 1] << 8);
    for (word id : ids) {
      const char *name = GetToppyString(id);
      FuzzCheck(name != nullptr && strlen(name) < FWDAT_REC_NAME_SIZE);
    }
    GetSystemType();
  }
  UnloadFirmwareDat();
  FuzzCheck(SimLiveHeapBlocks() == heap);
  return 0;
}
