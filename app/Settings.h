// User settings from "Morvantide.ini": one global per key, read once at start-up.
#pragma once

#include <stdint.h>

#include "platform/tap.h"

extern int vOsdX;
extern int vOsdY;
extern dword vBarColor;
extern dword vTextColor;
extern byte vTransparency;
extern int InfoKey;
extern int QuorrelEnabled;
extern int KeepOriginEnabled;
extern dword AutoDescrambleTimeStart;  // hour * 256 + minute
extern dword AutoDescrambleTimeEnd;    // hour * 256 + minute
extern int8_t AutoDescrambleWeekday;   // day number 1-7 of the exception in force, -1 none
extern int IgnoreCryptedPacketsStartms;
extern int IgnoreCryptedPacketsms;
extern int RemoveOrphanedFiles;
extern int ScanOnlyTopDir;
extern int ADFCEnabled;
extern int ADFCMaxTries;
extern int ADFCMaxTimeDiff;
extern int StateDebug;
extern int KeepOrigNav;
extern int ADTimerModeAuto;
extern int TrimwellEnabled;
extern int TrimwellStripTeletext;
extern int TrimwellStripEPG;
extern int TrimwellKeepSubtitles;
extern int FixFileNames;

// Reads every setting (initial values when there is no file), writes the file
// back and configures the progress window. A file that cannot be read (its
// folder, its opening, memory or the read failing) leaves the initial values
// in force, is logged and is not written back.
void LoadINI(void);
// Writes the saved settings into the file; a file that cannot be read is not
// written, a failed write leaves the old file whole; both are logged.
void SaveINI(void);
