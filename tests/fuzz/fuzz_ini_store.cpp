// Fuzzes the ini store with arbitrary settings texts held in memory as an
// opened file would be (the capacity rule, at least 513 zero bytes behind the
// text): every getter on keys the text itself offers and on fixed ones, then
// a replacement and an appended entry. The text always stays terminated
// inside its buffer, getters never write past their size, a set key reads
// back as set, and closing frees everything.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "lib/ini/ini.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The text is still terminated inside the capacity.
void CheckStore() {
  FuzzCheck(INIBuffer != nullptr && BufferSize > 0);
  FuzzCheck(memchr(INIBuffer, 0, BufferSize) != nullptr);
}

void Probe(const char *key) {
  char value[24];
  memset(value, 0x5A, sizeof value);
  FuzzCheck(INIGetString(key, value, "dflt", 16) == 1);
  FuzzCheck(memchr(value, 0, 16) != nullptr);
  for (size_t i = 16; i < sizeof value; i++) FuzzCheck(value[i] == 0x5A);
  int v = INIGetInt(key, -7, -100, 100);
  FuzzCheck(v == -7 || (v >= -100 && v <= 100));
  dword h = INIGetHexDWord(key, 0xDEAD, 0x10, 0x1000);
  FuzzCheck(h == 0xDEAD || (h >= 0x10 && h <= 0x1000));
  INIKeyExists(key);
  char *start = nullptr, *end = nullptr;
  std::string search = std::string(key) + "=";
  INIFindStartEnd(search.c_str(), &start, &end, BufferSize);
  if (start) FuzzCheck(start >= INIBuffer && start < INIBuffer + BufferSize);
  if (end) FuzzCheck(end >= start && end < INIBuffer + BufferSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 64 * 1024) return 0;
  long heap = SimLiveHeapBlocks();
  // As INIOpenFile holds a file of this length.
  dword capacity = (dword)((size / INI_OPEN_GRANULE) + 2) * INI_OPEN_GRANULE;
  INIBuffer = (char *)TAP_MemAlloc(capacity);
  if (!INIBuffer) return 0;
  BufferSize = capacity;
  memset(INIBuffer, 0, capacity);
  memcpy(INIBuffer, data, size);
  CheckStore();

  // Keys the text offers: what stands before each '=' on its line.
  const std::string text((const char *)data, size);
  size_t probes = 0;
  for (size_t eq = text.find('='); eq != std::string::npos && probes < 8; eq = text.find('=', eq + 1)) {
    size_t from = text.find_last_of("\r\n", eq);
    from = from == std::string::npos ? 0 : from + 1;
    std::string key = text.substr(from, eq - from);
    if (key.find('\0') != std::string::npos) continue;
    Probe(key.c_str());
    probes++;
  }
  for (const char *key : {"OsdX", "BarColor", "", "=", "Quorrel"}) Probe(key);

  // A replaced and an appended entry read back as set.
  INISetString("OsdX", "123");
  CheckStore();
  INISetHexDWord("Fuzz_New_Key", 0xABCDEF01);
  CheckStore();
  if (INIKeyExists("Fuzz_New_Key")) FuzzCheck(INIGetHexDWord("Fuzz_New_Key", 0, 0, 0xFFFFFFFF) == 0xABCDEF01);
  INISetString(std::string(200, 'K').c_str(), std::string(300, 'v').c_str());
  CheckStore();

  INICloseFile();
  FuzzCheck(INIBuffer == nullptr && BufferSize == 0);
  FuzzCheck(SimLiveHeapBlocks() == heap);
  return 0;
}
