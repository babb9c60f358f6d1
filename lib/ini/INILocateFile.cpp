// Finds an ini file in the folders an application's settings may live in.
#include "lib/ini/ini.h"

#include <stdio.h>

#include "lib/path/path.h"

static const char kProgramFiles[] = "/ProgramFiles";
static const char kSettings[] = "/ProgramFiles/Settings";

// Searches the current directory (2), then /ProgramFiles (5), /ProgramFiles/
// Settings (4) and the application folder below it (3), a later find
// overriding an earlier one, so the priority is 2, 3, 4, 5. Leaves the TAP
// current directory in the folder of the result, or where it was when the file
// is nowhere. AppName counts only when non-empty and not starting with '/'.
// 0 for a null or empty FileName, when the file is nowhere, or when
// /ProgramFiles cannot be entered.
dword INILocateFile(const char *FileName, const char *AppName) {
  if (!FileName || !*FileName) return INILOCATION_NotFound;
  if (TAP_Hdd_Exist(FileName)) return INILOCATION_AtCurrentDir;

  char saved[PATH_MAX_BOX];
  if (HDD_TAP_GetCurrentDir(saved) != 0) saved[0] = '\0';
  if (!HDD_ChangeDir(kProgramFiles)) return INILOCATION_NotFound;

  dword location = INILOCATION_NotFound;
  if (TAP_Hdd_Exist(FileName)) location = INILOCATION_AtProgramsDir;
  if (HDD_ChangeDir(kSettings)) {
    if (TAP_Hdd_Exist(FileName)) location = INILOCATION_AtSettingsDir;
    if (AppName && AppName[0] && AppName[0] != '/') {
      char appDir[PATH_MAX_BOX];
      int n = snprintf(appDir, sizeof appDir, "%s/%s", kSettings, AppName);
      if (n > 0 && (size_t)n < sizeof appDir && HDD_ChangeDir(appDir) && TAP_Hdd_Exist(FileName))
        location = INILOCATION_AtAppDir;
    }
  }

  switch (location) {
    case INILOCATION_AtAppDir:
      break;
    case INILOCATION_AtSettingsDir:
      HDD_ChangeDir(kSettings);
      break;
    case INILOCATION_AtProgramsDir:
      HDD_ChangeDir(kProgramFiles);
      break;
    default:
      // The disk root reads as an empty folder name.
      HDD_ChangeDir(saved[0] ? saved : "/");
      break;
  }
  return location;
}
