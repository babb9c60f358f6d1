// The next transitions of the user's daylight-saving rules in DST.ini.
#include "lib/ini/ini.h"
#include "lib/path/path.h"
#include "lib/time/time_impl.h"

// Reads one rule key and stores its next transition as UTC, or 0 for an empty
// or unreadable rule.
static dword ReadRule(const char *key, short standardOffset) {
  char text[DST_RULETEXT_SIZE];
  INIGetString(key, text, "", sizeof text);
  dword local;
  if (!text[0] || !DST_ProcessRule(text, &local, 0)) return 0;
  return AddTime(local, -standardOffset);
}

// start and end (each optional) get the next transitions at or after now as
// UTC TF times, kept until the saved start has passed; 0 without DST.ini or
// for an empty rule.
void DST_GetTransitions_Manual(dword *start, dword *end) {
  if (DSTStartUTCsaved && DSTEndUTCsaved && Now(nullptr) < DSTStartUTCsaved) {
    if (start) *start = DSTStartUTCsaved;
    if (end) *end = DSTEndUTCsaved;
    return;
  }
  if (start) *start = 0;
  if (end) *end = 0;
  int pushed = HDD_TAP_PushDir();
  HDD_ChangeDir("/ProgramFiles/Settings");
  if (INIOpenFile("DST.ini", nullptr) > 1) {
    short offset = 60;
    GetCurrentTimeZone(&offset, nullptr);
    if (start) *start = DSTStartUTCsaved = ReadRule("DSTStartRule", offset);
    if (end) *end = DSTEndUTCsaved = ReadRule("DSTEndRule", offset);
  }
  INICloseFile();
  if (pushed) HDD_TAP_PopDir();
}
