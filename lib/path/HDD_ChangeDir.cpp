// Changes the TAP current directory to a folder given as a path of any kind.
// Firmware versions differ in what their change-directory call returns on
// success, so the value is learned once on a folder that always exists.
#include <string.h>

#include "lib/path/path_impl.h"
#include "lib/text/text.h"

// Learns ChDirSuccessful by changing to "/ProgramFiles" and back.
static void LearnSuccessValue(void) {
  char saved[PATH_MAX_BOX];
  int haveSaved = HDD_TAP_GetCurrentDir(saved) == 0;
  ChDirSuccessful = TAP_Hdd_ChangeDir("/ProgramFiles");
  ReturnTypeToBeChecked = 0;
  if (haveSaved) HDD_ChangeDir(saved[0] ? saved : "/");
}

// 1 when the firmware changed to the folder (tried once more in UTF-8 on a
// firmware that keeps names in UTF-8); 0 for null, empty or unconvertible input.
int HDD_ChangeDir(const char *folder) {
  while (ReturnTypeToBeChecked) LearnSuccessValue();
  if (!folder || !*folder) return 0;

  char dir[PATH_MAX_BOX];
  size_t n = strnlen(folder, PATH_MAX_BOX - 1);
  memcpy(dir, folder, n);
  dir[n] = '\0';
  if (!PathAddSlash(dir, sizeof dir)) return 0;
  ConvertPathType(dir, dir, PATH_KIND_TAP_FOLDER);
  if (!dir[0]) return 0;
  if (TAP_Hdd_ChangeDir(dir) == ChDirSuccessful) return 1;

  if (isUTFToppy()) {
    char utf8[4 * PATH_MAX_BOX + 20];
    memset(utf8, 0, sizeof utf8);
    if (StrToUTF8(dir, strlen(dir) + 1, utf8, sizeof utf8, 9) &&
        TAP_Hdd_ChangeDir(utf8) == ChDirSuccessful)
      return 1;
  }
  return 0;
}
