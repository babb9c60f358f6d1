// User settings: every key of "Morvantide.ini" has a global here. They are read
// once at start-up, clamped to their ranges, and the file is written back at
// once, so a first start leaves a complete file and unknown keys survive. A
// file that is there but cannot be read is never written back: the run uses
// the defaults and the user's file stays as it is.
#include "app/Settings.h"

#include <stdio.h>

#include "app/Log.h"
#include "app/ProgramState.h"
#include "lib/ini/ini.h"
#include "lib/path/path.h"
#include "osd/OSD.h"

static const char kIniFile[] = "Morvantide.ini";

int vOsdX = 50;
int vOsdY = 50;
dword vBarColor = 0xFFFFFF00;
dword vTextColor = 0xFFFFFFFF;
byte vTransparency = 255;
int InfoKey = 0x10017;
int QuorrelEnabled = 0;
int KeepOriginEnabled = 0;
dword AutoDescrambleTimeStart = 0x0100;  // 01:00 when there is no settings file
dword AutoDescrambleTimeEnd = 0x0500;    // 05:00
int8_t AutoDescrambleWeekday = -1;
int IgnoreCryptedPacketsStartms = 3000;
int IgnoreCryptedPacketsms = 500;
int RemoveOrphanedFiles = 0;
int ScanOnlyTopDir = 0;
int ADFCEnabled = 0;
int ADFCMaxTries = 3;
int ADFCMaxTimeDiff = 60;
int StateDebug = 0;
int KeepOrigNav = 0;
int ADTimerModeAuto = 0;
int TrimwellEnabled = 0;
int TrimwellStripTeletext = 0;
int TrimwellStripEPG = 0;
int TrimwellKeepSubtitles = 0;
int FixFileNames = 1;

// An on/off key read with range 0-1, stored as 0 or 1.
static int GetOnOff(const char *key, int defaultValue) {
  return INIGetInt(key, defaultValue, 0, 1) != 0 ? 1 : 0;
}

// A time of day stored as HHMM (0-2400) in the file, as hour * 256 + minute in
// the program. The minute is taken as it stands, even above 59.
static dword GetTimeOfDay(const char *key) {
  int v = INIGetInt(key, 0, 0, 2400);
  return (dword)((v / 100) << 8 | (v % 100));
}

// Reads the exception keys of day number day (1-7) into the window times.
// Returns 0, leaving the times alone, when the day has no start key.
static int GetWeekdayTimes(int day) {
  char key[48];
  snprintf(key, sizeof key, "AutoDescrambleTimeStart%d", day);
  if (!INIKeyExists(key)) return 0;
  AutoDescrambleTimeStart = GetTimeOfDay(key);
  snprintf(key, sizeof key, "AutoDescrambleTimeEnd%d", day);
  if (INIKeyExists(key)) AutoDescrambleTimeEnd = GetTimeOfDay(key);
  return 1;
}

// Today's exception of the window times, or tomorrow's once today's start has
// passed; the general times otherwise.
static void ApplyWeekdayException(void) {
  word mjd = 0, year = 0;
  byte hour = 0, minute = 0, second = 0, month = 0, day = 0, weekDay = 0;
  TAP_GetTime(&mjd, &hour, &minute, &second);
  TAP_ExtractMjd(mjd, &year, &month, &day, &weekDay);
  const dword generalStart = AutoDescrambleTimeStart;
  const dword generalEnd = AutoDescrambleTimeEnd;
  const dword timeOfDay = (dword)hour << 8 | minute;

  AutoDescrambleWeekday = (int8_t)(weekDay + 1);
  if (!GetWeekdayTimes(AutoDescrambleWeekday)) AutoDescrambleWeekday = -1;

  if (AutoDescrambleTimeStart < timeOfDay) {
    // Tomorrow's keys stand on their own: an end that tomorrow lacks is the
    // general one, never today's exception.
    AutoDescrambleTimeStart = generalStart;
    AutoDescrambleTimeEnd = generalEnd;
    AutoDescrambleWeekday = (int8_t)(((weekDay + 1) % 7) + 1);
    if (!GetWeekdayTimes(AutoDescrambleWeekday)) AutoDescrambleWeekday = -1;
  }
}

void LoadINI(void) {
  HDD_TAP_PushDir();
  // Without the settings folder the file cannot be found, and a "missing" file
  // written back would replace the user's with the defaults.
  dword location = HDD_ChangeDir(TAPINIDIR) ? INIOpenFile(kIniFile, nullptr) : INILOCATION_NotFound;

  if (location == INILOCATION_NotFound) {
    WriteLog("Morvantide.ini cannot be read: the defaults apply and the file is left as it is");
  } else if (location != INILOCATION_NewFile) {
    vOsdX = INIGetInt("OsdX", 50, 0, 660);
    vOsdY = INIGetInt("OsdY", 50, 0, 540);
    vBarColor = INIGetHexDWord("BarColor", 0xFFFFFF00, 0, 0xFFFFFFFF);
    vTextColor = INIGetHexDWord("TextColor", 0xFFFFFFFF, 0, 0xFFFFFFFF);
    vTransparency = (byte)INIGetInt("Transparency", 255, 0, 255);
    InfoKey = INIGetInt("InfoKey", 0x10017, 0x10000, 0x10060);
    QuorrelEnabled = INIGetInt("Quorrel", 0, 0, 2);
    KeepOriginEnabled = GetOnOff("KeepOrigin", 0);

    AutoDescrambleTimeStart = GetTimeOfDay("AutoDescrambleTimeStart");
    AutoDescrambleTimeEnd = GetTimeOfDay("AutoDescrambleTimeEnd");
    ApplyWeekdayException();

    IgnoreCryptedPacketsStartms = INIGetInt("IgnoreCryptedPacketsStartms", 3000, 0, 0x7FFFFFFF);
    IgnoreCryptedPacketsms = INIGetInt("IgnoreCryptedPacketsms", 500, 0, 0x7FFFFFFF);
    RemoveOrphanedFiles = GetOnOff("RemoveOrphanedFiles", 0);
    ScanOnlyTopDir = GetOnOff("ScanOnlyTopDir", 0);
    ADFCEnabled = GetOnOff("ADFCEnabled", 0);
    ADFCMaxTries = INIGetInt("ADFCMaxTries", 3, 1, 50);
    ADFCMaxTimeDiff = INIGetInt("ADFCMaxTimeDiff", 60, 1, 600);
    StateDebug = GetOnOff("StateDebug", 0);
    KeepOrigNav = GetOnOff("KeepOrigNav", 0);
    ADTimerModeAuto = GetOnOff("ADTimerModeAuto", 0);
    TrimwellEnabled = INIGetInt("TrimwellEnabled", 0, 0, 2);
    TrimwellStripTeletext = GetOnOff("TrimwellStripTeletext", 0);
    TrimwellStripEPG = GetOnOff("TrimwellStripEPG", 0);
    TrimwellKeepSubtitles = GetOnOff("TrimwellKeepSubtitles", 0);
    FixFileNames = GetOnOff("FixFileNames", 1);
  }

  INICloseFile();
  if (location != INILOCATION_NotFound) SaveINI();
  HDD_TAP_PopDir();

  SetupOSD(vOsdX, vOsdY, vTextColor, vBarColor, vTransparency);
}

// HHMM text of a time kept as hour * 256 + minute.
static void TimeToText(dword t, char *out, size_t size) {
  snprintf(out, size, "%2.2d%2.2d", (int)((t >> 8) & 0xFF), (int)(t & 0xFF));
}

void SaveINI(void) {
  char key[48], value[16];

  HDD_TAP_PushDir();
  if (!HDD_ChangeDir(TAPINIDIR) || INIOpenFile(kIniFile, PROGRAM_NAME) == INILOCATION_NotFound) {
    WriteLog("Morvantide.ini cannot be read: the settings are not saved and the file is left as it is");
    INICloseFile();
    HDD_TAP_PopDir();
    return;
  }

  INISetInt("OsdX", vOsdX);
  INISetInt("OsdY", vOsdY);
  INISetHexDWord("BarColor", vBarColor);
  INISetHexDWord("TextColor", vTextColor);
  INISetInt("Transparency", vTransparency);
  INISetInt("InfoKey", InfoKey);
  INISetInt("Quorrel", QuorrelEnabled);

  if (AutoDescrambleWeekday == -1) {
    TimeToText(AutoDescrambleTimeStart, value, sizeof value);
    INISetString("AutoDescrambleTimeStart", value);
    TimeToText(AutoDescrambleTimeEnd, value, sizeof value);
    INISetString("AutoDescrambleTimeEnd", value);
  } else {
    snprintf(key, sizeof key, "AutoDescrambleTimeStart%d", AutoDescrambleWeekday);
    TimeToText(AutoDescrambleTimeStart, value, sizeof value);
    INISetString(key, value);
    snprintf(key, sizeof key, "AutoDescrambleTimeEnd%d", AutoDescrambleWeekday);
    TimeToText(AutoDescrambleTimeEnd, value, sizeof value);
    INISetString(key, value);
  }

  INISetInt("IgnoreCryptedPacketsStartms", IgnoreCryptedPacketsStartms);
  INISetInt("IgnoreCryptedPacketsms", IgnoreCryptedPacketsms);
  INISetInt("RemoveOrphanedFiles", RemoveOrphanedFiles ? 1 : 0);
  INISetInt("ScanOnlyTopDir", ScanOnlyTopDir ? 1 : 0);
  INISetInt("ADFCEnabled", ADFCEnabled ? 1 : 0);
  INISetInt("ADFCMaxTries", ADFCMaxTries);
  INISetInt("ADFCMaxTimeDiff", ADFCMaxTimeDiff);
  INISetInt("ADTimerModeAuto", ADTimerModeAuto ? 1 : 0);

  if (!INISaveFile(kIniFile, INILOCATION_AtCurrentDir, nullptr))
    WriteLog("Morvantide.ini cannot be written: the file is left as it was");
  INICloseFile();
  HDD_TAP_PopDir();
}
