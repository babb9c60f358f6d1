// Fuzzes the header decoder with arbitrary headers for every system type, then
// encodes what it decoded and decodes that again. The header sits in a heap
// block of exactly the model's header size, so any read beyond it is caught.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Bytes each model's header occupies (for the types that decode nothing, the
// magic and version only).
size_t HeaderSize(int systemType) {
  switch (systemType) {
    case 1: case 2: return 1660;
    case 3: return 1656;
    case 4: return 1668;
    case 5: case 6: case 7: return 2128;
    case 8: return 1664;
    case 11: return 2896;
    default: return 6;
  }
}

void Check(bool ok) {
  if (!ok) abort();
}

void CheckTexts(const RecHeaderInfo &info) {
  Check(memchr(info.ServiceName, 0, sizeof info.ServiceName) != nullptr);
  Check(memchr(info.EventName, 0, sizeof info.EventName) != nullptr);
  Check(memchr(info.EventDescription, 0, sizeof info.EventDescription) != nullptr);
  Check(memchr(info.ExtText, 0, sizeof info.ExtText) != nullptr);
  Check(info.ExtTextLength <= 1023);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  // A model list without records, kept in memory: type 0 then finds the model
  // unknown without looking for the list on disk at every input.
  byte *list = (byte *)TAP_MemAlloc(FWDAT_HDR_SIZE);
  if (!list) abort();
  memset(list, 0, FWDAT_HDR_SIZE);
  for (int i = 0; i < 4; i++) list[FWDAT_HDR_MAGIC + i] = (byte)(FWDAT_MAGIC >> (8 * i));
  if (!LoadFirmwareDatImage(list, FWDAT_HDR_SIZE) || GetSystemType() != ST_UNKNOWN) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // First byte: the system type (0-15, 0 asks the model, which is unknown here).
  int type = data[0] & 0x0F;
  data++;
  size--;
  size_t n = HeaderSize(type);
  byte *header = (byte *)malloc(n);
  memset(header, 0, n);
  memcpy(header, data, size < n ? size : n);
  // Most inputs should get past the magic test.
  if (size < 4 || (data[0] & 0x80) == 0) {
    size_t at = type == 11 && n > 1236 ? 1232 : 0;
    if (at + 4 <= n) memcpy(header + at, "TFrc", 4);
  }
  RecHeaderInfo info;
  int ok = HDD_DecodeRECHeader(header, &info, type);
  free(header);
  if (!ok) return 0;
  CheckTexts(info);

  std::vector<byte> buf(RECHEADER_BUFFER_SIZE);
  if (!HDD_EncodeRECHeader(buf.data(), &info, type)) abort();
  RecHeaderInfo again;
  Check(HDD_DecodeRECHeader(buf.data(), &again, type) == 1 || type >= 13);
  CheckTexts(again);
  return 0;
}
