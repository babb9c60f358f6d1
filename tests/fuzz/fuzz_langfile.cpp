// Fuzzes the reading of language files: arbitrary texts held in the ini store
// as an opened language file would be, loaded for the menu language with
// English or without a fallback. Every string is terminated within the
// strings taken, shorter than a value may be, and unloading frees everything.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lib/ini/ini.h"
#include "lib/lang/lang.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Fewer strings than the program's 42 and texts of at most 1 KiB: each string
// costs two searches of the whole text, and the reader takes the same path
// for all of them.
constexpr dword kStrings = 4;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 1024) return 0;
  long heap = SimLiveHeapBlocks();
  // The first byte picks the menu language (0-19 and some without code) and
  // whether English stands in for missing strings.
  SimSetOsdLanguage(data[0] % 24);
  const int fallback = data[0] & 0x80 ? -1 : 0;
  data++;
  size--;
  dword capacity = (dword)((size / INI_OPEN_GRANULE) + 2) * INI_OPEN_GRANULE;
  INIBuffer = (char *)TAP_MemAlloc(capacity);
  if (!INIBuffer) return 0;
  BufferSize = capacity;
  memset(INIBuffer, 0, capacity);
  memcpy(INIBuffer, data, size);

  {
    int loaded = LangLoadFromStore(kStrings, fallback);
    FuzzCheck(loaded == 0 || LangNrStrings == kStrings);
    for (dword i = 0; i <= kStrings; i++) {
      const char *s = LangGetString(i);
      FuzzCheck(s != nullptr && strlen(s) < LANG_VALUE_SIZE);
      if (!loaded || i == kStrings) FuzzCheck(s[0] == '\0');
    }
    LangUnloadStrings();
    FuzzCheck(LangNrStrings == 0);
  }
  INICloseFile();
  FuzzCheck(SimLiveHeapBlocks() == heap);
  return 0;
}
