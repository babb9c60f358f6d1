// Writes the ini store back to disk.
#include "lib/ini/ini.h"

#include <stdio.h>
#include <string.h>

#include "lib/path/path.h"

static const char kProgramFiles[] = "/ProgramFiles";
static const char kSettings[] = "/ProgramFiles/Settings";

// Creates the folder name in the current directory when it is missing, then
// enters absolute. 1 when the folder is the current directory afterwards.
static int EnterFolder(const char *name, const char *absolute) {
  if (!TAP_Hdd_Exist(name)) TAP_Hdd_Create(name, ATTR_FOLDER);
  return HDD_ChangeDir(absolute);
}

// Writes the whole text to FileName in the folder of the location code: 2 the
// current directory, 3 the application folder below /ProgramFiles/Settings,
// 4 /ProgramFiles/Settings (both created when missing), 5 and also 0 and 1
// /ProgramFiles. The old file is deleted and created anew. 1 when the text was
// written (an empty text leaves an empty file); 0 for a code above 5, code 3
// without AppName, no open store, a null or empty FileName, a folder that
// cannot be entered, or a failed create or write. The store stays open and
// the TAP current directory is restored.
int INISaveFile(const char *FileName, dword Location, const char *AppName) {
  if (!INIBuffer || !FileName || !*FileName || Location > INILOCATION_AtProgramsDir) return 0;
  if (Location == INILOCATION_AtAppDir && (!AppName || !*AppName)) return 0;
  if (Location < INILOCATION_AtCurrentDir) Location = INILOCATION_AtProgramsDir;

  int pushed = HDD_TAP_PushDir();
  int ok = 1;
  if (Location >= INILOCATION_AtAppDir) {
    ok = HDD_ChangeDir(kProgramFiles);
    if (ok && Location <= INILOCATION_AtSettingsDir) ok = EnterFolder("Settings", kSettings);
    if (ok && Location == INILOCATION_AtAppDir) {
      char appDir[PATH_MAX_BOX];
      int n = snprintf(appDir, sizeof appDir, "%s/%s", kSettings, AppName);
      ok = n > 0 && (size_t)n < sizeof appDir && EnterFolder(AppName, appDir);
    }
  }

  if (ok) {
    if (TAP_Hdd_Exist(FileName)) TAP_Hdd_Delete(FileName);
    TAP_Hdd_Create(FileName, ATTR_NORMAL);
    TYPE_File *f = TAP_Hdd_Fopen(FileName);
    if (f) {
      dword length = (dword)strnlen(INIBuffer, BufferSize);
      ok = length == 0 || TAP_Hdd_Fwrite(INIBuffer, length, 1, f) == 1;
      TAP_Hdd_Fclose(f);
    } else {
      ok = 0;
    }
  }

  if (pushed) HDD_TAP_PopDir();
  return ok;
}
