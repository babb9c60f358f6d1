// Inode number and size of a file given as a path of any kind.
#include <sys/stat.h>

#include "lib/path/path.h"
#include "platform/boxfile.h"

// 1 and the outputs (each optional) set when the file's Linux path is known and
// lstat succeeds (links are not followed); else 0, outputs untouched. An empty
// name names no file (as a name it would stand for the current folder).
int HDD_GetFileSizeAndInode(const char *fileName, uint64_t *inode, uint64_t *size) {
  if (!fileName || !*fileName) return 0;
  char linuxPath[PATH_MAX_BOX];
  ConvertPathType(fileName, linuxPath, PATH_KIND_LINUX_FILE);
  if (!linuxPath[0]) return 0;
  struct stat st;
  if (!BoxLstat(linuxPath, &st)) return 0;
  if (inode) *inode = (uint64_t)st.st_ino;
  if (size) *size = (uint64_t)st.st_size;
  return 1;
}
