// Returns to the TAP folder saved last by HDD_TAP_PushDir.
#include "lib/path/path_impl.h"

// The result of HDD_ChangeDir to the top entry, which is removed; 0 when empty.
int HDD_TAP_PopDir(void) {
  if (TAPDirStackDepth < 0) return 0;
  int top = TAPDirStackDepth--;
  // The disk root is saved as "", which HDD_ChangeDir refuses; "/" names it.
  const char *dir = TAPDirStack[top][0] ? TAPDirStack[top] : "/";
  return HDD_ChangeDir(dir);
}
