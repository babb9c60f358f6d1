// Inode number of a file, identifying a recording whatever its name.
#include "lib/hdd/hdd.h"
#include "lib/path/path.h"

// The file's 64-bit inode number; 0 when it cannot be examined.
uint64_t HDD_GetInodeByFileName(const char *FileName) {
  if (!FileName || !FileName[0]) return 0;
  uint64_t inode = 0;
  if (!HDD_GetFileSizeAndInode(FileName, &inode, nullptr)) return 0;
  return inode;
}
