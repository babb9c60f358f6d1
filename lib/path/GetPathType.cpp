// Classifies a path as a file name, a TAP or Linux folder, or a TAP or Linux
// path with file name, looking at the disk where the text alone cannot tell.
#include <string.h>
#include <sys/stat.h>

#include "lib/path/path_impl.h"
#include "platform/boxfile.h"

// Examines a box path with lstat (a relative one below the box's "/"); 1 when
// it exists, with *isDir set.
static int EntryKind(const char *boxPath, int *isDir) {
  char abs[PATH_MAX_BOX + 1] = "";
  if (boxPath[0] != '/') strcpy(abs, "/");
  if (!PathAppend(abs, sizeof abs, boxPath)) return 0;
  struct stat st;
  if (!BoxLstat(abs, &st)) return 0;
  *isDir = S_ISDIR(st.st_mode) ? 1 : 0;
  return 1;
}

int GetPathType(const char *path) {
  if (!path || !*path) return PATH_KIND_NAME;
  if (path[0] == '.' || strcmp(path, "/") == 0) return PATH_KIND_TAP_FOLDER;

  int isDir;
  if (EntryKind(path, &isDir)) return isDir ? PATH_KIND_LINUX_FOLDER : PATH_KIND_LINUX_FILE;

  size_t len = strlen(path);
  int hasSlash = strchr(path, '/') != nullptr;
  int endsSlash = path[len - 1] == '/';
  int onMnt = strncmp(path, "/mnt", 4) == 0;

  // A folder named without its trailing '/' is one if it exists on the disk.
  char candidate[2 * PATH_MAX_BOX] = BOX_DISK;
  int fits = 1;
  if (path[0] != '/') {
    char cur[PATH_MAX_BOX];
    HDD_TAP_GetCurrentDir(cur);
    fits = PathAppend(candidate, sizeof candidate, cur) &&
           PathAppend(candidate, sizeof candidate, "/");
  }
  if (fits && PathAppend(candidate, sizeof candidate, path) && EntryKind(candidate, &isDir) &&
      isDir) {
    hasSlash = endsSlash = 1;
  }

  if (onMnt && hasSlash) return endsSlash ? PATH_KIND_LINUX_FOLDER : PATH_KIND_LINUX_FILE;
  if (hasSlash) return endsSlash ? PATH_KIND_TAP_FOLDER : PATH_KIND_TAP_FILE;
  return PATH_KIND_NAME;
}
