// Temporary box roots for the application's unit tests.
#include "tests/app/app_fixture.h"

#include "app/Settings.h"

// A derived fixture's SetUp must call this before setting values of its own.
void AppBoxTest::SetUp() { ResetSettingsGlobals(); }

void ResetSettingsGlobals(void) {
  vOsdX = 50;
  vOsdY = 50;
  vBarColor = 0xFFFFFF00;
  vTextColor = 0xFFFFFFFF;
  vTransparency = 255;
  // This is the RKEY_Exit code, so Exit opens the window until a test changes InfoKey.
  InfoKey = 0x10017;
  QuorrelEnabled = 0;
  KeepOriginEnabled = 0;
  AutoDescrambleTimeStart = 0x0100;
  AutoDescrambleTimeEnd = 0x0500;
  AutoDescrambleWeekday = -1;
  IgnoreCryptedPacketsStartms = 3000;
  IgnoreCryptedPacketsms = 500;
  RemoveOrphanedFiles = 0;
  ScanOnlyTopDir = 0;
  ADFCEnabled = 0;
  ADFCMaxTries = 3;
  ADFCMaxTimeDiff = 60;
  // A 1 left by an earlier test would add state names to logs whose lines are counted.
  StateDebug = 0;
  KeepOrigNav = 0;
  ADTimerModeAuto = 0;
  TrimwellEnabled = 0;
  TrimwellStripTeletext = 0;
  TrimwellStripEPG = 0;
  TrimwellKeepSubtitles = 0;
  FixFileNames = 1;
}
