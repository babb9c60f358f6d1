// Repairs a file name that holds characters the firmware cannot show or the
// file system should not hold, renaming the file with its sidecars.
#include <stdio.h>
#include <string.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"
#include "lib/path/path.h"
#include "lib/text/text.h"

// Returns 1 when the name is already valid or the repair rename succeeded (the
// new path is then in FileName, which must hold 512 bytes); 0 for an empty or
// missing file, a file in use by playback or a recording slot, the firmware's
// temporary recording ("__temprec__..."), a name whose repair would leave no
// usable name (see HDD_isAcceptableRepair), or a failed rename, in which case
// FileName is left as it was.
int FixInvalidFileName(char *FileName) {
  if (!FileName || !FileName[0] || !HDD_Exist(FileName)) return 0;
  if (HDD_isFileInUse(FileName)) return 0;

  char folder[HDD_PATH_SIZE];
  const char *slash = strrchr(FileName, '/');
  size_t fl = slash ? (size_t)(slash + 1 - FileName) : 0;
  if (fl >= sizeof folder) return 0;
  memcpy(folder, FileName, fl);
  folder[fl] = '\0';

  // The repaired name, with room to put the folder before it.
  char work[HDD_REPAIRED_NAME_SIZE + HDD_PATH_SIZE];
  memset(work, 0, sizeof work);
  const char *name = FileName + fl;
  int repair = HDD_RepairFileName(name, isUTFToppy(), work);
  if (repair != 2) return repair;
  const char *dot = strrchr(work, '.');
  char ext[HDD_PATH_SIZE];
  snprintf(ext, sizeof ext, "%s", dot ? dot : "");
  InsertAt(work, 0, folder);
  if (strlen(work) >= HDD_PATH_SIZE) return 0;  // the repaired path would not fit

  // A name free for the whole set, its components taken whole (the 127-byte
  // name component of MakeUniqueFileName would cut a long repaired name, even
  // inside a character). A free name only adds a number; one that turns a
  // name ending like a header or nav into its recording's name is no repair.
  char oldPath[HDD_PATH_SIZE], newPath[HDD_PATH_SIZE];
  ConvertPathType(FileName, oldPath, PATH_KIND_LINUX_FILE);
  ConvertPathType(work, newPath, PATH_KIND_LINUX_FILE);
  if (!oldPath[0] || !newPath[0]) return 0;
  HDD_MakeUniqueSet(oldPath, newPath);
  const char *newSlash = strrchr(newPath, '/');
  const char *newName = newSlash ? newSlash + 1 : newPath;
  if (!HDD_isAcceptableRepair(name, newName) || (ext[0] && !StringEndsWith(newName, ext))) return 0;
  char final[HDD_PATH_SIZE];
  if (!HDD_RenameSet(oldPath, newPath, final)) return 0;
  memcpy(FileName, final, strlen(final) + 1);
  return 1;
}
