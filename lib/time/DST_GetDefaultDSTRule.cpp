// Chooses the daylight-saving rule from "DefaultRule" of DST.ini.
#include <strings.h>

#include "lib/ini/ini.h"
#include "lib/path/path.h"
#include "lib/time/time_impl.h"

// DSTRule becomes 2 for "europe", 3 for "manual" (any letter case), else 1 (the
// firmware converts); the TAP current directory is restored afterwards.
void DST_GetDefaultDSTRule(void) {
  DSTRule = DSTRULE_Firmware;
  int pushed = HDD_TAP_PushDir();
  HDD_ChangeDir("/ProgramFiles/Settings");
  if (INIOpenFile("DST.ini", nullptr) > 1) {
    char rule[DST_DEFAULTRULE_SIZE];
    INIGetString("DefaultRule", rule, "", sizeof rule);
    if (strcasecmp(rule, "europe") == 0) DSTRule = DSTRULE_Europe;
    if (strcasecmp(rule, "manual") == 0) DSTRule = DSTRULE_Manual;
  }
  INICloseFile();
  if (pushed) HDD_TAP_PopDir();
}
