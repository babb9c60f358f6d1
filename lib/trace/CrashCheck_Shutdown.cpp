// Marks in "CrashCheck.ini" that an application ended in order.
#include "lib/trace/trace.h"

#include <limits.h>

#include "lib/ini/ini.h"
#include "lib/path/path.h"

// Sets the entry AppName of CrashCheck.ini to 0. The file is looked up from
// /ProgramFiles/Settings on (current directory first, then the usual ini
// folders) and written back where it was found; a missing file is created in
// /ProgramFiles/Settings. A file that exists but cannot be read is left alone,
// and a failed write leaves the old file whole. The TAP current directory is
// restored. Returns 1 when the mark was written, 0 when not (nothing for a
// null or empty name).
int CrashCheck_Shutdown(const char *AppName) {
  if (!AppName || !*AppName) return 0;

  int pushed = HDD_TAP_PushDir();
  HDD_ChangeDir("/ProgramFiles/Settings");
  dword location = INIOpenFile(CRASHCHECK_INI, nullptr);
  int ok = 0;
  if (location != INILOCATION_NotFound) {
    INISetInt(AppName, 0);
    // A set that found no memory changes nothing; saving then would mark nothing.
    ok = INIGetInt(AppName, 1, INT_MIN, INT_MAX) == 0 &&
         INISaveFile(CRASHCHECK_INI,
                     location == INILOCATION_NewFile ? INILOCATION_AtSettingsDir : location, nullptr);
  }
  INICloseFile();
  if (pushed) HDD_TAP_PopDir();
  return ok;
}
