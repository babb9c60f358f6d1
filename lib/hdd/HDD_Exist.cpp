// Tells whether a file or folder exists, for a path of any kind.
#include <sys/stat.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"
#include "lib/path/path.h"
#include "platform/boxfile.h"

// 1 when the file (or, failing a file path, the folder) exists; links are
// followed. 0 for null or empty names and names that cannot be converted.
int HDD_Exist(const char *FileName) {
  if (!FileName || !FileName[0]) return 0;
  char abs[HDD_PATH_SIZE];
  ConvertPathType(FileName, abs, PATH_KIND_LINUX_FILE);
  if (!abs[0]) ConvertPathType(FileName, abs, PATH_KIND_LINUX_FOLDER);
  if (!abs[0]) return 0;
  struct stat st;
  return BoxStat(abs, &st);
}
