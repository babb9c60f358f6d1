// Fuzzes the daylight-saving rules of DST.ini: arbitrary settings texts held
// in the ini store as an opened DST.ini would be, their rule keys read as the
// manual rule does and parsed against reference times from the input. A rule
// that parses gives a transition at or after its reference; one that does
// not gives 0; nothing is left allocated.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "lib/ini/ini.h"
#include "lib/time/time.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4 || size > 16 * 1024) return 0;
  long heap = SimLiveHeapBlocks();
  // The first four bytes choose the reference: a TF time from 1990 to 2037
  // (its day number has 16 bits), late enough in that range to leave room for
  // the next transition.
  dword raw = (dword)data[0] | (dword)data[1] << 8 | (dword)data[2] << 16 | (dword)data[3] << 24;
  dword mjd = 47892 + (raw >> 16) % 17000;
  dword reference = mjd << 16 | ((raw >> 8) % 24) << 8 | (raw % 60);
  data += 4;
  size -= 4;

  dword capacity = (dword)((size / INI_OPEN_GRANULE) + 2) * INI_OPEN_GRANULE;
  INIBuffer = (char *)TAP_MemAlloc(capacity);
  if (!INIBuffer) return 0;
  BufferSize = capacity;
  memset(INIBuffer, 0, capacity);
  memcpy(INIBuffer, data, size);

  char rule[64];
  INIGetString("DefaultRule", rule, "", sizeof rule);
  FuzzCheck(strlen(rule) < sizeof rule);
  for (const char *key : {"DSTStartRule", "DSTEndRule"}) {
    char text[128];
    memset(text, 0, sizeof text);
    INIGetString(key, text, "", sizeof text);
    FuzzCheck(memchr(text, 0, sizeof text) != nullptr);
    dword out = 0xFFFFFFFF;
    int ok = DST_ProcessRule(text, &out, reference);
    if (ok) {
      // Hour and minute are taken as written (25:93 stays so), so only the
      // order is checked.
      FuzzCheck(out >= reference);
    } else {
      FuzzCheck(out == 0);
    }
  }
  INICloseFile();
  FuzzCheck(SimLiveHeapBlocks() == heap);
  return 0;
}
