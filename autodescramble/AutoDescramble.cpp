// Auto-descramble planning: where in today and tomorrow the receiver can
// decrypt the recordings of /DataFiles/AutoDescramble without colliding with
// timers or recordings, and the plan handed to the firmware or to Caskwarden.
#include "autodescramble/AutoDescramble.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/Log.h"
#include "app/Settings.h"
#include "lib/bytes/bytes.h"
#include "lib/firmware/firmware.h"
#include "lib/ini/ini.h"
#include "lib/path/path.h"
#include "lib/recheader/recheader.h"
#include "lib/time/time.h"
#include "lib/trace/trace.h"

int32_t FiveMinArray[AD_GRID_CELLS];

static const char kADFolder[] = "/DataFiles/AutoDescramble";
// The folder list reads the .inf's start (TF time) and duration (minutes):
// the header up to the end of DurationMin.
constexpr size_t AD_INF_HEAD = INF_DURATIONSEC;
static_assert(INF_STARTTIME < INF_DURATIONMIN && INF_DURATIONMIN + 2 == AD_INF_HEAD, "both fields read");
// Timer padding in the firmware's settings memory, minutes in the low 5 bits.
constexpr size_t EEPROM_PREPADDING = 33;
constexpr size_t EEPROM_POSTPADDING = 34;

static char ADLog[512];

// Minutes from 00:00 to a time of day as hour * 256 + minute.
static int MinuteOfDay(dword hourMinute) {
  return (int)(hourMinute >> 8) * 60 + (int)(hourMinute & 0xFF);
}

// Minutes from today 00:00 to a TF time (negative before today).
static int MinutesFromToday(word today, dword t) {
  return ((int)TFDate(t) - (int)today) * 1440 + TFHour(t) * 60 + TFMinute(t);
}

static void SetCell(int cell, int32_t value) {
  if (cell >= 0 && cell < AD_GRID_CELLS) FiveMinArray[cell] = value;
}

// Marks the cells of minutes from..to (from today 00:00), both ends included;
// only the part inside the grid is walked, whatever times a record holds.
static void MarkCells(int fromMinute, int toMinute, int32_t value) {
  int first = fromMinute / AD_SLOT_MINUTES, last = toMinute / AD_SLOT_MINUTES;
  if (first < 0) first = 0;
  if (last > AD_GRID_CELLS - 1) last = AD_GRID_CELLS - 1;
  for (int c = first; c <= last; c++) SetCell(c, value);
}

// A window slot i of today: today when it lies after the current slot, else
// the same slot tomorrow (today's is gone).
static void MarkWindowSlot(int i, int currentSlot) {
  SetCell(i > currentSlot ? i : i + AD_SLOTS_PER_DAY, ADSLOT_Window);
}

static void LogTimerSet(dword start, int duration) {
  word year = 0;
  byte month = 0, day = 0, weekDay = 0;
  TAP_ExtractMjd(TFDate(start), &year, &month, &day, &weekDay);
  TAP_SPrint(ADLog, "AD: Timer set to %d-%2.2d-%2.2d %2.2d:%2.2d, %d minutes", (int)year, (int)month, (int)day,
             (int)TFHour(start), (int)TFMinute(start), duration);
  WriteLog(ADLog);
}

int DataGetTimerPadding(int *pre, int *post) {
  CallTraceEnter("DataGetTimerPadding");
  const byte *eeprom = (const byte *)FIS_vEEPROM();
  int p = 0, q = 0;
  if (eeprom) {
    p = eeprom[EEPROM_PREPADDING] & 0x1F;
    q = eeprom[EEPROM_POSTPADDING] & 0x1F;
  }
  if (pre) *pre = p;
  if (post) *post = q;
  CallTraceExit();
  return eeprom ? 1 : 0;
}

void UpdateFrontPanelTimers(void) {
  CallTraceEnter("UpdateFrontPanelTimers");
  if (FIS_fwApplTimer_OptimizeList()) ApplTimer_OptimizeList();
  CallTraceExit();
}

int ADWindowLength(dword windowStart, dword windowEnd) {
  int s = MinuteOfDay(windowStart);
  int e = MinuteOfDay(windowEnd);
  return s < e ? e - s : e - s + 1440;
}

int ADBuildTimerSlotList(dword windowStart, dword windowEnd, dword *slotStart, int *slotLength) {
  CallTraceEnter("ADBuildTimerSlotList");
  dword now = Now(nullptr);
  word today = TFDate(now);
  int currentSlot = (TFHour(now) * 60 + TFMinute(now)) / AD_SLOT_MINUTES;
  memset(FiveMinArray, 0, sizeof FiveMinArray);
  if (slotStart) *slotStart = 0;
  if (slotLength) *slotLength = 0;

  int s = MinuteOfDay(windowStart);
  int e = MinuteOfDay(windowEnd);
  // The slot that ends at the window's end is not used.
  if (s < e) {
    for (int i = s / AD_SLOT_MINUTES; i <= e / AD_SLOT_MINUTES - 2; i++) MarkWindowSlot(i, currentSlot);
  } else {
    for (int i = s / AD_SLOT_MINUTES; i < AD_SLOTS_PER_DAY; i++) MarkWindowSlot(i, currentSlot);
    for (int i = AD_SLOTS_PER_DAY; i <= AD_SLOTS_PER_DAY + e / AD_SLOT_MINUTES - 2; i++) SetCell(i, ADSLOT_Window);
  }

  int pre = 0, post = 0;
  DataGetTimerPadding(&pre, &post);
  int timers = TAP_Timer_GetTotalNum();
  for (int i = 0; i < timers; i++) {
    TYPE_TimerInfo t;
    memset(&t, 0, sizeof t);
    if (!TAP_Timer_GetInfo(i, &t)) continue;
    int m = MinutesFromToday(today, GetLE32(t.bytes + TIMER_START));
    int duration = GetLE16(t.bytes + TIMER_DURATION);
    MarkCells(m - pre, m + duration + 3 + post, ADSLOT_Taken);
  }

  dword slots = HDD_NumberOfRECSlots();
  for (dword slot = 0; slot < slots && slot < 256; slot++) {
    TYPE_RecInfo r;
    memset(&r, 0, sizeof r);
    if (!TAP_Hdd_GetRecInfo((byte)slot, &r)) continue;
    if (r.bytes[RECINFO_TYPE] != 1 && r.bytes[RECINFO_TYPE] != 3) continue;
    MarkCells(MinutesFromToday(today, GetLE32(r.bytes + RECINFO_START)),
              MinutesFromToday(today, GetLE32(r.bytes + RECINFO_END)), ADSLOT_Taken);
  }

  // Longest run of free window cells; the earliest wins a tie.
  int bestStart = -1, bestLength = 0;
  for (int c = 0; c < AD_GRID_CELLS;) {
    if (FiveMinArray[c] != ADSLOT_Window) {
      c++;
      continue;
    }
    int first = c;
    while (c < AD_GRID_CELLS && FiveMinArray[c] == ADSLOT_Window) c++;
    if (c - first > bestLength) {
      bestStart = first;
      bestLength = c - first;
    }
  }
  if (bestStart < 0) {
    WriteLog("No free slot found");
    CallTraceExit();
    return 0;
  }
  word date = today;
  int cell = bestStart;
  if (cell >= AD_SLOTS_PER_DAY) {
    date++;
    cell -= AD_SLOTS_PER_DAY;
  }
  if (slotStart) *slotStart = TFMake(date, (byte)(cell / 12), (byte)((cell % 12) * AD_SLOT_MINUTES));
  if (slotLength) *slotLength = bestLength * AD_SLOT_MINUTES;
  CallTraceExit();
  return 1;
}

// Reads start and duration from the recording's .inf in the current folder.
static int ReadFolderEntry(const char *name, ADFolderEntry *entry) {
  char infName[AD_FOLDER_NAME_SIZE + 8];
  snprintf(infName, sizeof infName, "%s.inf", name);
  TYPE_File *f = TAP_Hdd_Fopen(infName);
  if (f == nullptr) return 0;
  byte head[AD_INF_HEAD];
  memset(head, 0, sizeof head);
  int ok = TAP_Hdd_Fseek(f, 0, SEEK_SET) == 0 && TAP_Hdd_Fread(head, sizeof head, 1, f) == 1;
  TAP_Hdd_Fclose(f);
  if (!ok) return 0;
  entry->StartTime = GetLE32(head + INF_STARTTIME);
  entry->DurationMin = GetLE16(head + INF_DURATIONMIN);
  snprintf(entry->FileName, sizeof entry->FileName, "%s", name);
  return 1;
}

void ADGetFolderDetails(FlashADInfo *plan, int slotLength, int windowLength, int *total) {
  CallTraceEnter("ADGetFolderDetails");
  int sum = 0;
  if (total) *total = 0;
  if (plan == nullptr) {
    CallTraceExit();
    return;
  }
  HDD_TAP_PushDir();
  if (!HDD_ChangeDir(kADFolder)) {
    HDD_TAP_PopDir();
    CallTraceExit();
    return;
  }
  TYPE_FolderEntry fe;
  memset(&fe, 0, sizeof fe);
  dword entries = TAP_Hdd_FindFirst(&fe, "rec|mpg");
  // One spare entry for the exchanges of the sort.
  ADFolderEntry *list =
      entries ? (ADFolderEntry *)TAP_MemAlloc((dword)((entries + 1) * sizeof(ADFolderEntry))) : nullptr;
  int count = 0;
  if (list) {
    memset(list, 0, (entries + 1) * sizeof(ADFolderEntry));
    // Folders and recordings without a readable .inf have no start or length
    // and are left out of the plan.
    for (dword n = 0; n < entries; n++) {
      if (n > 0 && TAP_Hdd_FindNext(&fe) == 0) break;
      fe.name[sizeof fe.name - 1] = '\0';
      if (fe.attr == ATTR_NORMAL && ReadFolderEntry(fe.name, &list[count])) count++;
    }

    if (!ADTimerModeAuto && count >= 2) {
      ADFolderEntry *spare = &list[entries];
      for (int j = 0; j < count - 1; j++)
        for (int k = j + 1; k < count; k++)
          if (list[k].StartTime < list[j].StartTime) {
            *spare = list[j];
            list[j] = list[k];
            list[k] = *spare;
          }
    }

    for (int i = 0; i < count; i++) {
      const ADFolderEntry *e = &list[i];
      if (sum + e->DurationMin < slotLength) {
        snprintf(plan->FileNames[plan->FileCount], FLASHAD_NAME_SIZE, "%s", e->FileName);
        plan->FileCount++;
        sum += e->DurationMin;
        TAP_SPrint(ADLog, "AD: '%s' (%d') added to the list", e->FileName, (int)e->DurationMin);
        WriteLog(ADLog);
        if (plan->FileCount >= AD_MAX_FILES) break;
      } else {
        TAP_SPrint(ADLog, "AD: '%s' (%d') skipped due to slot constraints", e->FileName, (int)e->DurationMin);
        WriteLog(ADLog);
        if (windowLength < e->DurationMin) {
          TAP_SPrint(ADLog, "AD: WARNING: the above file is longer than the allowed AD time slot (%d')!",
                     windowLength);
          WriteLog(ADLog);
        }
        if (ADTimerModeAuto) {
          WriteLog("AD: no other file can be processed due to AD automatic mode");
          break;
        }
      }
    }
    TAP_MemFree(list);
  }
  HDD_TAP_PopDir();
  if (total) *total = sum;
  CallTraceExit();
}

// The part both plans share: the largest free slot of the window and the
// recordings of the folder that fit it. 0 when there is nothing to plan: no
// slot (*noFiles 0) or no recording that fits (*noFiles 1).
static int ADFindPlan(dword windowStart, dword windowEnd, FlashADInfo *plan, dword *start, int *total,
                      int *noFiles) {
  memset(plan, 0, sizeof *plan);
  *start = 0;
  *total = 0;
  *noFiles = 0;
  int length = 0;
  if (!ADBuildTimerSlotList(windowStart, windowEnd, start, &length)) return 0;
  TAP_SPrint(ADLog, "AD: Largest available slot = %d minutes", length);
  WriteLog(ADLog);
  ADGetFolderDetails(plan, length, ADWindowLength(windowStart, windowEnd), total);
  if (plan->FileCount == 0) {
    *noFiles = 1;
    return 0;
  }
  return 1;
}

int ADCreateADTimer(dword windowStart, dword windowEnd) {
  CallTraceEnter("ADCreateADTimer");
  word today = TFDate(Now(nullptr));
  static FlashADInfo plan;
  dword start;
  int total, noFiles;
  if (!ADFindPlan(windowStart, windowEnd, &plan, &start, &total, &noFiles)) {
    if (noFiles) UpdateFrontPanelTimers();
    CallTraceExit();
    return 1;
  }
  if (ADTimerModeAuto) {
    // The firmware takes the folder as it stands.
    memset(&plan, 0, sizeof plan);
    plan.AutoMode = 1;
  } else {
    plan.AutoMode = 0;
  }
  plan.StartTime = start;
  plan.EndTime = AddTime(start, total + 1);
  plan.Duration = (int16_t)(total + 1);
  plan.Bits16to18 = 0;
  plan.DeleteOriginal = KeepOriginEnabled ? 0 : 1;
  plan.Bits19to22 = 0;
  plan.Bit24 = 1;
  plan.Bit31 = 0;
  LogTimerSet(start, plan.Duration);
  MarkCells(MinutesFromToday(today, plan.StartTime), MinutesFromToday(today, plan.EndTime), ADSLOT_Planned);
  FlashADSetInfo(&plan);
  UpdateFrontPanelTimers();
  CallTraceExit();
  return 1;
}

int ADCreateCaskwardenTimer(dword windowStart, dword windowEnd) {
  CallTraceEnter("ADCreateCaskwardenTimer");
  word today = TFDate(Now(nullptr));
  static FlashADInfo plan;
  dword start;
  int total, noFiles;
  if (!ADFindPlan(windowStart, windowEnd, &plan, &start, &total, &noFiles)) {
    CallTraceExit();
    return 1;
  }
  // Caskwarden finds the recordings itself; it only needs to be woken.
  TYPE_TimerInfo t;
  memset(&t, 0, sizeof t);
  PutLE16(t.bytes + TIMER_DURATION, (word)(total + 1));
  PutLE32(t.bytes + TIMER_START, start);
  t.bytes[TIMER_ISREC] = 1;
  memcpy(t.bytes + TIMER_FILENAME, CASKWARDEN_TIMER, sizeof CASKWARDEN_TIMER);
  TAP_Timer_Add(&t);
  ADSetCaskwardenStartSlot(start);
  LogTimerSet(start, total + 1);
  MarkCells(MinutesFromToday(today, start), MinutesFromToday(today, AddTime(start, total + 1)), ADSLOT_Planned);
  CallTraceExit();
  return 1;
}

int ADClearTimer(int mode) {
  CallTraceEnter("ADClearTimer");
  for (int i = TAP_Timer_GetTotalNum() - 1; i >= 0; i--) {
    TYPE_TimerInfo t;
    memset(&t, 0, sizeof t);
    if (!TAP_Timer_GetInfo(i, &t)) continue;
    if (strncmp((const char *)t.bytes + TIMER_FILENAME, CASKWARDEN_TIMER, sizeof CASKWARDEN_TIMER - 1) == 0)
      TAP_Timer_Delete(i);
  }
  ADSetCaskwardenStartSlot(0);
  static FlashADInfo empty;
  memset(&empty, 0, sizeof empty);
  if (!FlashADSetInfo(&empty) && mode == 1) {
    CallTraceExit();
    return 0;
  }
  UpdateFrontPanelTimers();
  CallTraceExit();
  return 1;
}

int ADCreateTimer(dword windowStart, dword windowEnd, int mode) {
  CallTraceEnter("ADCreateTimer");
  if (!ADClearTimer(mode)) {
    CallTraceExit();
    return 0;
  }
  if (mode == 2)
    ADCreateCaskwardenTimer(windowStart, windowEnd);
  else
    ADCreateADTimer(windowStart, windowEnd);
  UpdateFrontPanelTimers();
  ADDisplaySlotList();
  CallTraceExit();
  return 1;
}

void ADDisplaySlotList(void) {
  CallTraceEnter("ADDisplaySlotList");
  static const char kLetters[] = ".CtA";
  for (int line = 0; line < 8; line++) {
    TAP_SPrint(ADLog, "%02dh: ", line * 6);
    char *p = ADLog + strlen(ADLog);
    for (int group = 0; group < 6; group++) {
      if (group) *p++ = ' ';
      for (int k = 0; k < 12; k++) {
        int32_t v = FiveMinArray[line * 72 + group * 12 + k];
        *p++ = (v >= 0 && v <= 3) ? kLetters[v] : '?';
      }
    }
    *p = '\0';
    WriteLog(ADLog);
  }
  WriteLog("C=AD core time, t=timer, A=AD timer");
  CallTraceExit();
}

void ADSetCaskwardenStartSlot(dword start) {
  CallTraceEnter("ADSetCaskwardenStartSlot");
  HDD_TAP_PushDir();
  if (HDD_ChangeDir(CASKWARDEN_DIR)) {
    dword location = INIOpenFile(CASKWARDEN_INI, nullptr);
    if (location >= INILOCATION_AtCurrentDir) {
      INISetHexDWord("NextScanTime", start);
      if (!INISaveFile(CASKWARDEN_INI, location, nullptr))
        WriteLog(CASKWARDEN_INI " cannot be written: the file is left as it was");
    }
    INICloseFile();
  }
  HDD_TAP_PopDir();
  CallTraceExit();
}

int isADTimeFrame(void) {
  static FlashADInfo plan;
  if (!FlashADGetInfo(&plan) || plan.StartTime == 0) return 0;
  int diff = abs(TimeDiff(Now(nullptr), plan.StartTime));
  TAP_SPrint(ADLog, "Time diff to next AD Timer = %d'", diff);
  WriteLog(ADLog);
  return diff < 5 ? 1 : 0;
}

// A decimal HHMM value of Caskwarden's settings as hour * 256 + minute.
static dword CaskwardenTime(const char *key) {
  int v = INIGetInt(key, 0, 0, 2400);
  return (dword)((v / 100) << 8 | (v % 100));
}

// Applies the exception keys of day number day (1-7); 0 when the day has no
// start key (nothing changed).
static int CaskwardenDay(int day, dword *start, dword *end) {
  char key[48];
  snprintf(key, sizeof key, "AutoDescrambleTimeStart%d", day);
  if (!INIKeyExists(key)) return 0;
  *start = CaskwardenTime(key);
  snprintf(key, sizeof key, "AutoDescrambleTimeEnd%d", day);
  if (INIKeyExists(key)) *end = CaskwardenTime(key);
  return 1;
}

void LoadCaskwardenINI(void) {
  HDD_TAP_PushDir();
  if (!HDD_ChangeDir(CASKWARDEN_DIR) || INIOpenFile(CASKWARDEN_INI, nullptr) < INILOCATION_AtCurrentDir) {
    INICloseFile();
    HDD_TAP_PopDir();
    return;
  }
  const dword generalStart = CaskwardenTime("AutoDescrambleTimeStart");
  const dword generalEnd = CaskwardenTime("AutoDescrambleTimeEnd");
  dword start = generalStart, end = generalEnd;

  word mjd = 0, year = 0;
  byte hour = 0, minute = 0, second = 0, month = 0, mday = 0, weekDay = 0;
  TAP_GetTime(&mjd, &hour, &minute, &second);
  TAP_ExtractMjd(mjd, &year, &month, &mday, &weekDay);
  int d = weekDay + 1;
  if (!CaskwardenDay(d, &start, &end)) d = -1;
  if (start < ((dword)hour << 8 | minute)) {
    // Tomorrow's keys stand on their own, as in the application's settings.
    start = generalStart;
    end = generalEnd;
    d = ((weekDay + 1) % 7) + 1;
    if (!CaskwardenDay(d, &start, &end)) d = -1;
  }
  AutoDescrambleTimeStart = start;
  AutoDescrambleTimeEnd = end;
  if (start != generalStart || end != generalEnd) {
    TAP_SPrint(ADLog, "AD: using exception for day %d: %4.4x - %4.4x", d, (unsigned)start, (unsigned)end);
    WriteLog(ADLog);
  }
  ADTimerModeAuto = 0;
  INICloseFile();
  HDD_TAP_PopDir();
}
