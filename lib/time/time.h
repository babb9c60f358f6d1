// Time and daylight saving: arithmetic on the firmware's packed TF time
// (MJD * 65536 + hour * 256 + minute), Unix time, text, the current time and
// uptime, and the conversion of broadcast UTC times to local time by the
// firmware, by the European rule or by the user's rules in "DST.ini".
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"
// The firmware's own conversions Appl_TimeToLocal and PvrTimeToLinux.
#include "lib/firmware/firmware.h"

// ---------------------------------------------------------------- TF time
constexpr dword MJD_UNIX_EPOCH = 40587;  // 1 January 1970
inline word TFDate(dword t) { return (word)(t >> 16); }
inline byte TFHour(dword t) { return (byte)(t >> 8); }
inline byte TFMinute(dword t) { return (byte)t; }
inline dword TFMake(word mjd, byte hour, byte minute) {
  return ((dword)mjd << 16) | ((dword)hour << 8) | minute;
}

// ---------------------------------------------------------------- daylight-saving rules
enum : int {
  DSTRULE_Undetermined = 0,
  DSTRULE_Firmware = 1,  // the firmware converts
  DSTRULE_Europe = 2,    // last Sunday of March 02:00 to last Sunday of October 03:00
  DSTRULE_Manual = 3,    // rules from DST.ini
};
extern int DSTRule;
extern dword DSTStartUTCsaved;  // last start from the manual rules (TF, UTC); 0 none
extern dword DSTEndUTCsaved;    // last end from the manual rules; 0 none

// ---------------------------------------------------------------- arithmetic and conversion
// TF time plus a signed number of minutes; correct for any amount either way.
dword AddTime(dword time, int minutes);
// Signed minutes from 'from' to 'to'.
int TimeDiff(dword from, dword to);
// Seconds since 1970-01-01 00:00, modulo 2^32.
dword TF2UnixTime(dword time);
// TF time of a Unix time.
dword Unix2TFTime(dword seconds);

// ---------------------------------------------------------------- clock
// The receiver's local time as TF time; its seconds go to the optional byte.
dword Now(byte *seconds);
// Hundredths of a second since the system started ("/proc/uptime"); 0 if unknown.
dword GetUptime(void);

// ---------------------------------------------------------------- text
constexpr size_t TIMEFORMAT_SIZE = 32;  // out of TimeFormat holds at least this
// Formats time (with seconds) into out: 1 "hh:mm", 2 "hh:mm:ss", 3 year-month-day
// as "%02d-%02d-%02d" (full year), 4 "yyyy-mm-dd hh:mm", 5 "yyyy-mm-dd hh:mm:ss",
// 6 "yyyymmdd_hhmm"; 0 and 7 up give "". A time without date (below 65536) has
// year, month and day 0. Returns out; null when out is null.
char *TimeFormat(dword time, byte seconds, int format, char *out);

// ---------------------------------------------------------------- local time
// Local TF time of a UTC TF time by the current rule; the optional output
// receives the total offset applied in minutes.
dword UTC2LocalTime(dword utc, short *offset);
// The standard offset (minutes, without daylight saving) and whether daylight
// saving is in effect (1/0); both optional. 0 when the firmware's time settings
// cannot be read (outputs untouched).
int GetCurrentTimeZone(short *offset, int *dst);

// ---------------------------------------------------------------- rules and transitions
// Determines DSTRule from "DefaultRule" of DST.ini (firmware rule without it).
void DST_GetDefaultDSTRule(void);
void DST_SetDSTRule(int rule);
// Next European transitions at or after reference (0: now), as UTC TF times.
void DST_GetTransitions_Europe(dword *start, dword *end, dword reference);
// Next transitions from DST.ini as UTC TF times; 0 for a missing file or rule.
void DST_GetTransitions_Manual(dword *start, dword *end);
// Parses a rule "ordinal,weekday,month,hh:mm" and stores its next transition at
// or after reference (0: now) in local standard time into out; 1 when parsed,
// 0 (out = 0) otherwise.
int DST_ProcessRule(const char *text, dword *out, dword reference);
// Next transition of a rule at or after reference (0: now), local standard time.
dword DST_CalcTransition(byte ordinal, byte weekday, byte month, byte hour, byte minute,
                         dword reference);
// The rule's transition in the given year: ordinal 1-5 (5 the last), weekday
// 0 Monday - 6 Sunday, month 1-12.
dword DST_GetNextTransition(byte ordinal, byte weekday, byte month, byte hour, byte minute,
                            word year);
