// Writes the ini store back to disk, never leaving a half-written file: the
// text goes into a new file beside the old one, which it replaces only once
// it was written whole.
#include "lib/ini/ini.h"

#include <stdio.h>
#include <string.h>

#include "lib/hdd/hdd.h"
#include "lib/path/path.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"

static const char kProgramFiles[] = "/ProgramFiles";
static const char kSettings[] = "/ProgramFiles/Settings";
static const char kNewEnding[] = ".new";

// Creates the folder name in the current directory when it is missing, then
// enters absolute. 1 when the folder is the current directory afterwards.
static int EnterFolder(const char *name, const char *absolute) {
  if (!TAP_Hdd_Exist(name)) TAP_Hdd_Create(name, ATTR_FOLDER);
  return HDD_ChangeDir(absolute);
}

// The box path of name in the TAP current directory; 0 when it does not fit
// or the directory is unknown.
static int CurrentDirBoxPath(const char *name, char *out, size_t size) {
  char dir[PATH_MAX_BOX];
  if (HDD_TAP_GetCurrentDir(dir) != 0) return 0;
  int n = snprintf(out, size, "/mnt/hd%s/%s", dir, name);
  return n > 0 && (size_t)n < size;
}

// Writes text (length bytes) as the new file tempName in the current
// directory; a file of an earlier, broken save in its place goes first.
// 1 when every byte was written.
static int WriteNewFile(const char *tempName, const char *text, dword length) {
  if (TAP_Hdd_Exist(tempName) && TAP_Hdd_Delete(tempName) != 0) return 0;
  if (TAP_Hdd_Create(tempName, ATTR_NORMAL) != 0) return 0;
  TYPE_File *f = TAP_Hdd_Fopen(tempName);
  if (!f) return 0;
  int ok = length == 0 || TAP_Hdd_Fwrite((void *)text, length, 1, f) == 1;
  TAP_Hdd_Fclose(f);
  return ok;
}

// Writes the whole text to FileName in the folder of the location code: 2 the
// current directory, 3 the application folder below /ProgramFiles/Settings,
// 4 /ProgramFiles/Settings (both created when missing), 5 and also 0 and 1
// /ProgramFiles. The text is written to FileName".new" there first and renamed
// over FileName only when it was written whole; a store opened without a file
// never replaces one that has turned up since (or was missed). 1 when FileName
// holds the text (an empty text leaves an empty file); 0 for a code above 5,
// code 3 without AppName, no open store, a null, empty or overlong FileName, a
// folder that cannot be entered, or a failed create, write or rename, which
// leave the old file as it was and no new file behind. The store stays open
// and the TAP current directory is restored.
int INISaveFile(const char *FileName, dword Location, const char *AppName) {
  if (!INIBuffer || !FileName || !*FileName || Location > INILOCATION_AtProgramsDir) return 0;
  if (Location == INILOCATION_AtAppDir && (!AppName || !*AppName)) return 0;
  if (Location < INILOCATION_AtCurrentDir) Location = INILOCATION_AtProgramsDir;

  char tempName[PATH_MAX_BOX];
  int n = snprintf(tempName, sizeof tempName, "%s%s", FileName, kNewEnding);
  if (n <= 0 || (size_t)n >= sizeof tempName) return 0;

  int pushed = HDD_TAP_PushDir();
  int ok = 1;
  if (Location >= INILOCATION_AtAppDir) {
    ok = HDD_ChangeDir(kProgramFiles);
    if (ok && Location <= INILOCATION_AtSettingsDir) ok = EnterFolder("Settings", kSettings);
    if (ok && Location == INILOCATION_AtAppDir) {
      char appDir[PATH_MAX_BOX];
      n = snprintf(appDir, sizeof appDir, "%s/%s", kSettings, AppName);
      ok = n > 0 && (size_t)n < sizeof appDir && EnterFolder(AppName, appDir);
    }
  }

  char from[BOX_PATH_SIZE], to[BOX_PATH_SIZE];
  if (ok) ok = CurrentDirBoxPath(tempName, from, sizeof from) && CurrentDirBoxPath(FileName, to, sizeof to);
  if (ok) {
    dword length = (dword)strnlen(INIBuffer, BufferSize);
    ok = WriteNewFile(tempName, INIBuffer, length);
    if (ok) ok = INIStoreIsNew ? HDD_RenameNoReplace(from, to) : BoxRenameReplace(from, to);
    if (!ok && TAP_Hdd_Exist(tempName)) TAP_Hdd_Delete(tempName);
  }

  if (pushed) HDD_TAP_PopDir();
  return ok;
}
