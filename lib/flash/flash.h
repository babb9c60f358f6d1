// Firmware flash settings: the auto-decrypt schedule and the time settings
// that the firmware keeps in its memory, converted between their packed
// layouts and plain records. Only the TMS system types are understood.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- auto-decrypt schedule layout
// FlashADBlock, little-endian:
//   OFFSET SIZE     CONTENT
//   0      4        start of the decrypt run (TF time)
//   4      4        end of the run (TF time)
//   8      4        control word (bits below)
//   12     4        automatic-mode word
//   16     50*128   file names, NUL-terminated, at most 127 characters each
// Control word:
//   bits 0-15 duration in minutes, 16-18 a 3-bit value, 19-22 a 4-bit value,
//   23 delete the originals, 24 a 1-bit value, 25-30 number of names in use,
//   31 a 1-bit value.
constexpr size_t FLASHAD_START = 0;
constexpr size_t FLASHAD_END = 4;
constexpr size_t FLASHAD_CONTROL = 8;
constexpr size_t FLASHAD_AUTOMODE = 12;
constexpr size_t FLASHAD_NAMES = 16;
constexpr size_t FLASHAD_NAME_SIZE = 128;
constexpr size_t FLASHAD_NAME_COUNT = 50;
constexpr size_t FLASHAD_BLOCK_SIZE = 6416;
static_assert(FLASHAD_NAMES + FLASHAD_NAME_COUNT * FLASHAD_NAME_SIZE == FLASHAD_BLOCK_SIZE,
              "auto-decrypt block layout");

// Control word fields: shift and width in bits.
constexpr unsigned FLASHAD_CTL_DURATION_SHIFT = 0, FLASHAD_CTL_DURATION_BITS = 16;
constexpr unsigned FLASHAD_CTL_BITS16TO18_SHIFT = 16, FLASHAD_CTL_BITS16TO18_BITS = 3;
constexpr unsigned FLASHAD_CTL_BITS19TO22_SHIFT = 19, FLASHAD_CTL_BITS19TO22_BITS = 4;
constexpr unsigned FLASHAD_CTL_DELETE_SHIFT = 23, FLASHAD_CTL_DELETE_BITS = 1;
constexpr unsigned FLASHAD_CTL_BIT24_SHIFT = 24, FLASHAD_CTL_BIT24_BITS = 1;
constexpr unsigned FLASHAD_CTL_COUNT_SHIFT = 25, FLASHAD_CTL_COUNT_BITS = 6;
constexpr unsigned FLASHAD_CTL_BIT31_SHIFT = 31, FLASHAD_CTL_BIT31_BITS = 1;
static_assert(FLASHAD_CTL_COUNT_SHIFT + FLASHAD_CTL_COUNT_BITS == FLASHAD_CTL_BIT31_SHIFT,
              "control word layout");

struct FlashADBlock {
  byte bytes[FLASHAD_BLOCK_SIZE];
};
static_assert(sizeof(FlashADBlock) == FLASHAD_BLOCK_SIZE, "FlashADBlock size");

// The schedule as plain fields. An all-zero record clears the schedule.
struct FlashADInfo {
  dword StartTime;       // TF time
  dword EndTime;         // TF time
  int16_t Duration;      // minutes
  dword Bits16to18;
  dword DeleteOriginal;  // 0 or 1
  int16_t FileCount;
  dword AutoMode;
  char FileNames[FLASHAD_NAME_COUNT][FLASHAD_NAME_SIZE];
  int16_t Bits19to22;
  int16_t Bit24;
  int16_t Bit31;
};

// ---------------------------------------------------------------- time settings layout
// FlashTimeBlock, little-endian:
//   OFFSET SIZE CONTENT
//   0      2    UTCOffset: local time minus UTC in minutes, signed, DST included
//   2      2    a signed 16-bit value, not used here
//   4      1    bits 0-2, 3-5, 6 and 7: four values, not used here
//   5      1    not used here
//   6      2    bits 0-1 DSTState (3 = daylight saving in effect), bits 2-15 not used
constexpr size_t FLASHTIME_UTCOFFSET = 0;
constexpr size_t FLASHTIME_VALUE2 = 2;
constexpr size_t FLASHTIME_BITS4 = 4;
constexpr size_t FLASHTIME_BYTE5 = 5;
constexpr size_t FLASHTIME_DST = 6;
constexpr size_t FLASHTIME_BLOCK_SIZE = 8;
static_assert(FLASHTIME_DST + 2 == FLASHTIME_BLOCK_SIZE, "time settings layout");
constexpr int FLASHTIME_DST_ACTIVE = 3;

struct FlashTimeBlock {
  byte bytes[FLASHTIME_BLOCK_SIZE];
};
static_assert(sizeof(FlashTimeBlock) == FLASHTIME_BLOCK_SIZE, "FlashTimeBlock size");

// The time settings as plain fields, in block order.
struct FlashTimeInfo {
  int16_t UTCOffset;
  int16_t Value2;
  byte Bits0to2;   // of byte 4
  byte Bits3to5;
  byte Bit6;
  byte Bit7;
  byte Byte5;
  byte DSTState;   // bits 0-1 of the word at 6
  word Bits2to15;  // the rest of that word, shifted down
};

// ---------------------------------------------------------------- schedule
// Decodes / encodes for the receiver's system type (5, 6, 7); 0 for a null
// argument or another type (the destination is then untouched).
int FlashADDecode(const void *block, FlashADInfo *info);
int FlashADEncode(void *block, const FlashADInfo *info);
// Per system type; 0 only for null arguments.
int FlashADDecode_ST_TMSS(const void *block, FlashADInfo *info);
int FlashADDecode_ST_TMST(const void *block, FlashADInfo *info);
int FlashADDecode_ST_TMSC(const void *block, FlashADInfo *info);
int FlashADEncode_ST_TMSS(void *block, const FlashADInfo *info);
int FlashADEncode_ST_TMST(void *block, const FlashADInfo *info);
int FlashADEncode_ST_TMSC(void *block, const FlashADInfo *info);
// The firmware's schedule into info; 0 without block, on another system type
// or for a null record.
int FlashADGetInfo(FlashADInfo *info);
// Overwrites the firmware's schedule with info; 0 (firmware untouched) in the
// same cases.
int FlashADSetInfo(const FlashADInfo *info);

// ---------------------------------------------------------------- time settings
int FlashTimeDecode(const void *block, FlashTimeInfo *info);
int FlashTimeDecode_ST_TMSS(const void *block, FlashTimeInfo *info);
int FlashTimeDecode_ST_TMST(const void *block, FlashTimeInfo *info);
int FlashTimeDecode_ST_TMSC(const void *block, FlashTimeInfo *info);
// The firmware's time settings into info; 0 as FlashADGetInfo.
int FlashTimeGetInfo(FlashTimeInfo *info);
