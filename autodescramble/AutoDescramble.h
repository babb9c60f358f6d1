// Planning of the daily auto-descramble run: today and tomorrow in 5-minute
// slots, the configured window marked, timers and running recordings taken
// out, the longest free stretch filled with recordings of the AutoDescramble
// folder, then either the firmware's own schedule or a timer for Caskwarden.
#pragma once

#include <stdint.h>

#include "lib/flash/flash.h"
#include "platform/tap.h"

// ---------------------------------------------------------------- slot grid
constexpr int AD_SLOT_MINUTES = 5;
constexpr int AD_SLOTS_PER_DAY = 1440 / AD_SLOT_MINUTES;  // 288
constexpr int AD_GRID_CELLS = 2 * AD_SLOTS_PER_DAY;       // today and tomorrow
constexpr int AD_MAX_FILES = (int)FLASHAD_NAME_COUNT;     // names in one plan
constexpr size_t AD_FOLDER_NAME_SIZE = 130;               // up to 129 characters

// Cell values; their letters in the log are ".", "C", "t", "A".
enum : int32_t {
  ADSLOT_Free = 0,     // outside the window
  ADSLOT_Window = 1,   // inside the window and free
  ADSLOT_Taken = 2,    // a timer (with padding) or a running recording
  ADSLOT_Planned = 3,  // the run planned just now
};

// Cell 0 is today 00:00-00:05, cell 288 tomorrow 00:00. Stays filled after
// planning for the log picture.
extern int32_t FiveMinArray[AD_GRID_CELLS];

// Working list entry of ADGetFolderDetails.
struct ADFolderEntry {
  dword StartTime;  // TF time from the recording's .inf
  word DurationMin;
  char FileName[AD_FOLDER_NAME_SIZE];
};

// Settings folder and file of the Caskwarden application, and its timer's name.
#define CASKWARDEN_DIR "/ProgramFiles/Settings/Caskwarden"
#define CASKWARDEN_INI "Caskwarden.ini"
#define CASKWARDEN_TIMER "Caskwarden"

// ---------------------------------------------------------------- planning
// Clears the previous plan, then plans for mode 2 (Caskwarden timer) or any
// other mode (firmware schedule), and logs the grid. 0 only when clearing
// failed; 1 also when no slot or no recording was found.
int ADCreateTimer(dword windowStart, dword windowEnd, int mode);
// Deletes every timer named "Caskwarden...", writes start 0 to Caskwarden's
// settings and an empty firmware schedule. 0 when that write fails in mode 1.
int ADClearTimer(int mode);
// Firmware schedule / Caskwarden timer for the longest free stretch; always 1.
int ADCreateADTimer(dword windowStart, dword windowEnd);
int ADCreateCaskwardenTimer(dword windowStart, dword windowEnd);
// Fills the grid; 1 with the first slot of the longest free run as TF time and
// its length in minutes; 0 (both 0) when there is none.
int ADBuildTimerSlotList(dword windowStart, dword windowEnd, dword *slotStart, int *slotLength);
// Minutes of the window, for the warning about recordings longer than it.
int ADWindowLength(dword windowStart, dword windowEnd);
// Chooses recordings of the AutoDescramble folder that fit below slotLength:
// fills FileNames and FileCount of plan, their total duration into *total.
void ADGetFolderDetails(FlashADInfo *plan, int slotLength, int windowLength, int *total);
// Firmware timer padding in minutes; 0 (both 0) without the settings memory.
int DataGetTimerPadding(int *pre, int *post);
// Eight log lines of six hours and the legend.
void ADDisplaySlotList(void);
// Writes "NextScanTime" into Caskwarden's settings file if it exists.
void ADSetCaskwardenStartSlot(dword start);
// Lets the firmware take changed timers and plan into account.
void UpdateFrontPanelTimers(void);
// 1 when the firmware's planned decrypt run starts within 5 minutes of now.
int isADTimeFrame(void);
// Takes the decrypt window (and today's or tomorrow's exception) from
// Caskwarden's settings file when it exists.
void LoadCaskwardenINI(void);
