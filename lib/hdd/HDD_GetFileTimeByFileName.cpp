// Modification time of a file, without following links.
#include <sys/stat.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"
#include "lib/path/path.h"
#include "platform/boxfile.h"

// Unix seconds of the file's modification time (the link's own time for a
// link); 0 for an empty name, a name that cannot be converted or a missing file.
dword HDD_GetFileTimeByFileName(const char *FileName) {
  if (!FileName || !FileName[0]) return 0;
  char abs[HDD_PATH_SIZE];
  ConvertPathType(FileName, abs, PATH_KIND_LINUX_FILE);
  if (!abs[0]) return 0;
  struct stat st;
  if (!BoxLstat(abs, &st)) return 0;
  return (dword)st.st_mtime;
}
