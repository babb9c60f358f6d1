// Releases the ini store.
#include "lib/ini/ini.h"

// Frees the text and marks the store closed; harmless when nothing is open.
void INICloseFile(void) {
  if (INIBuffer) TAP_MemFree(INIBuffer);
  INIBuffer = nullptr;
  BufferSize = 0;
  INIStoreIsNew = 0;
}
