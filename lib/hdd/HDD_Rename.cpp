// Renames a file and, for a recording, all of its sidecars alike.
#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"

// Renames FileName to NewFileName (made free for the whole file set first, so
// nothing is replaced). Returns 1 when the file itself was renamed; 0 for
// empty names, a missing file or a failed rename, which leaves every sidecar
// alone. Sidecar renames that fail are passed over.
int HDD_Rename(const char *FileName, const char *NewFileName) {
  return HDD_RenameSet(FileName, NewFileName, nullptr);
}
