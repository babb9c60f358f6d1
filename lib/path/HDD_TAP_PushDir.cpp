// Saves the current TAP folder on the directory stack.
#include "lib/path/path_impl.h"

// 1 on success; 0 when the stack is full or the folder cannot be read or would
// not fit an entry (a cut folder would later restore the wrong directory).
int HDD_TAP_PushDir(void) {
  int depth = TAPDirStackDepth + 1;
  if (depth >= TAPDIRSTACK_ENTRIES) return 0;
  if (PathCurrentDir(TAPDirStack[depth], TAPDIRSTACK_ENTRY_SIZE) != 0) return 0;
  TAPDirStackDepth = depth;
  return 1;
}
