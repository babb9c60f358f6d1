// Moves a recording with all of its sidecars into another folder of the same
// file system, never replacing anything that is already there.
#include <string.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"
#include "lib/path/path.h"

// Builds folder (converted to an absolute folder ending in '/') + FileName.
static int FolderFile(const char *Dir, const char *FileName, char *out) {
  ConvertPathType(Dir, out, PATH_KIND_LINUX_FOLDER);
  if (!out[0]) return 0;
  size_t d = strlen(out), f = strlen(FileName);
  if (d + f >= HDD_PATH_SIZE) return 0;
  memcpy(out + d, FileName, f + 1);
  return 1;
}

// Moves FromDir/FileName to ToDir under a name that is free for the whole file
// set (Film.rec becomes Film-2.rec when taken, its sidecars likewise). Returns
// 1 when a recording was moved; 0 for bad arguments, a missing source, a
// failed rename, and also for a file that is not a recording (which has then
// been moved on its own). Sidecar renames that fail are passed over.
int HDD_Move(const char *FileName, const char *FromDir, const char *ToDir) {
  if (!FileName || !FileName[0] || !FromDir || !ToDir) return 0;
  char src[HDD_PATH_SIZE], dst[HDD_PATH_SIZE];
  if (!FolderFile(FromDir, FileName, src) || !HDD_Exist(src)) return 0;
  if (!FolderFile(ToDir, FileName, dst)) return 0;
  HDD_MakeUniqueSet(src, dst);
  if (!HDD_RenameNoReplace(src, dst)) return 0;

  char name[HDD_NAME_SIZE];
  int isRec = 0, isDel = 0;
  name[0] = '\0';
  SeparateFileNameComponents(src, nullptr, name, nullptr, nullptr, &isRec, &isDel);
  if (!isRec) return 0;
  HDD_RenameSidecars(src, dst, 1);
  return 1;
}
