// Marks in "CrashCheck.ini" that an application ended in order.
#include "lib/trace/trace.h"

#include "lib/ini/ini.h"
#include "lib/path/path.h"

// Sets the entry AppName of CrashCheck.ini to 0. The file is looked up from
// /ProgramFiles/Settings on (current directory first, then the usual ini
// folders) and written back where it was found; a missing file is created in
// /ProgramFiles/Settings. A file that exists but cannot be read is left alone.
// The TAP current directory is restored; nothing for a null or empty name.
void CrashCheck_Shutdown(const char *AppName) {
  if (!AppName || !*AppName) return;

  int pushed = HDD_TAP_PushDir();
  HDD_ChangeDir("/ProgramFiles/Settings");
  dword location = INIOpenFile(CRASHCHECK_INI, nullptr);
  if (location != INILOCATION_NotFound) {
    INISetInt(AppName, 0);
    INISaveFile(CRASHCHECK_INI,
                location == INILOCATION_NewFile ? INILOCATION_AtSettingsDir : location, nullptr);
  }
  INICloseFile();
  if (pushed) HDD_TAP_PopDir();
}
