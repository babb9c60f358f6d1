// Inode number of the file behind a firmware file handle.
#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"
#include "lib/path/path.h"

// The inode of the handle's file; 0 when the handle yields no path or the file
// cannot be examined.
uint64_t HDD_GetInodeByTypeFile(TYPE_File *File) {
  if (!File) return 0;
  char path[HDD_PATH_SIZE];
  if (!HDD_GetAbsolutePathByTypeFile(File, path) || !path[0]) return 0;
  return HDD_GetInodeByFileName(path);
}
