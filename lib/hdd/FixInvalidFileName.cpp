// Repairs a file name that holds characters the firmware cannot show or the
// file system should not hold, renaming the file with its sidecars.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"
#include "lib/path/path.h"
#include "lib/recheader/recheader.h"
#include "lib/text/text.h"

// Longest file name the cleaning keeps, in bytes.
static constexpr size_t kMaxCleanName = 126;

// The firmware finds its temporary recording by this name.
static const char kTempRec[] = "__temprec__";

// Bytes a sidecar's name may have beyond its recording's (".cut.bak" in place
// of ".ts" is 5; ".inf" and ".nav" behind the name are 4).
static constexpr size_t kSidecarGrowth = 8;

// Drops illegal characters from the file name in place. The cleaning cuts long
// names; a recording keeps its extension then (its stem is cut instead), since
// a recording renamed without it would vanish from the firmware's list and
// its sidecars would be taken for orphans.
static void CleanKeepingExtension(char *name) {
  char ext[HDD_NAME_SIZE] = "";
  const char *dot = strrchr(name, '.');
  if (dot && HDD_isRecFileName(name) && strlen(dot) < sizeof ext) strcpy(ext, dot);
  MakeValidFileName(name, 1);
  if (!ext[0] || StringEndsWith(name, ext)) return;
  // The cut took the extension: cut the cleaned stem shorter and put it back.
  size_t len = strlen(name), keep = kMaxCleanName - strlen(ext);
  if (len > keep) len = keep;
  // Never end the stem inside a UTF-8 sequence.
  while (len > 0 && ((unsigned char)name[len] & 0xC0) == 0x80) len--;
  name[len] = '\0';
  strcat(name, ext);
}

// Whether the repaired name may replace the old one. A repair never makes
// an empty name, "." or "..", a hidden name (leading dot) out of a visible
// one, or a recording into something that is no recording of the same kind:
// the firmware would no longer list it, and its sidecars would be taken for
// orphans and removed. Nor does it give a file the name of the firmware's
// temporary recording, which the firmware takes for its own, make a
// recording of another file, or a name (UTF-8 may double it) so long that
// the file system refuses it or its sidecars' names, which would part the
// recording from them.
static bool AcceptableRepair(const char *oldName, const char *newName) {
  if (!newName[0] || strcmp(newName, ".") == 0 || strcmp(newName, "..") == 0) return false;
  if (newName[0] == '.' && oldName[0] != '.') return false;
  if (strncmp(newName, kTempRec, sizeof kTempRec - 1) == 0) return false;
  if (HDD_isRecFileName(oldName) != HDD_isRecFileName(newName)) return false;
  if (strlen(newName) > NAME_MAX) return false;
  if (!HDD_isRecFileName(oldName)) return true;
  if (strlen(newName) + kSidecarGrowth > NAME_MAX) return false;
  const char *oldExt = strrchr(oldName, '.'), *newExt = strrchr(newName, '.');
  return newExt && newExt != newName && strcmp(oldExt, newExt) == 0;
}

// Returns 1 when the name is already valid or the repair rename succeeded (the
// new path is then in FileName, which must hold 512 bytes); 0 for an empty or
// missing file, a file in use by playback or a recording slot, the firmware's
// temporary recording ("__temprec__..."), a name whose repair would leave no
// usable name (see AcceptableRepair), or a failed rename, in which case
// FileName is left as it was.
int FixInvalidFileName(char *FileName) {
  if (!FileName || !FileName[0] || !HDD_Exist(FileName)) return 0;
  if (HDD_isFileInUse(FileName)) return 0;

  char folder[HDD_PATH_SIZE];
  const char *slash = strrchr(FileName, '/');
  size_t fl = slash ? (size_t)(slash + 1 - FileName) : 0;
  if (fl >= sizeof folder) return 0;
  // The firmware finds its temporary recording by that exact name.
  if (strncmp(FileName + fl, kTempRec, sizeof kTempRec - 1) == 0) return 0;
  memcpy(folder, FileName, fl);
  folder[fl] = '\0';

  // Room for a name growing up to four times in UTF-8, and the folder.
  char work[HDD_PATH_SIZE * 4 + 8];
  memset(work, 0, sizeof work);
  const char *name = FileName + fl;
  size_t nl = strlen(name);
  if (nl >= HDD_PATH_SIZE) return 0;

  // A file name is no broadcast text: a first byte 0x01-0x1F is a control
  // byte to drop, not a character-table selector.
  if (isUTFToppy()) {
    if (!FileNameToUTF8(name, work, sizeof work - HDD_PATH_SIZE)) return 0;
  } else {
    memcpy(work, name, nl);
    CleanKeepingExtension(work);
  }
  if (strcmp(work, name) == 0) return 1;
  if (!AcceptableRepair(name, work)) return 0;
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
  if (!AcceptableRepair(name, newName) || (ext[0] && !StringEndsWith(newName, ext))) return 0;
  char final[HDD_PATH_SIZE];
  if (!HDD_RenameSet(oldPath, newPath, final)) return 0;
  memcpy(FileName, final, strlen(final) + 1);
  return 1;
}
