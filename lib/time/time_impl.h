// Helpers and limits shared inside the time family.
#pragma once

#include "lib/time/time.h"

// Time settings block of the firmware, little-endian, on the TMS system types.
//   OFFSET SIZE CONTENT
//   0      2    UTC offset in minutes, signed, daylight saving included
//   2      2    not used here
//   4      1    not used here
//   5      1    not used here
//   6      2    bits 0-1: daylight-saving state (3 = in effect)
constexpr size_t TIMEBLOCK_UTCOFFSET = 0;
constexpr size_t TIMEBLOCK_DSTSTATE = 6;
constexpr size_t TIMEBLOCK_SIZE = 8;
static_assert(TIMEBLOCK_DSTSTATE + 2 == TIMEBLOCK_SIZE, "time settings block layout");
constexpr int DSTSTATE_ACTIVE = 3;

// Reads the firmware's current UTC offset (minutes, daylight saving included)
// and daylight-saving state; 1 on success, 0 on an unsupported receiver or
// without the block.
int TimeReadFirmwareZone(short *utcOffset, int *dstState);

// Bounds of the rule texts read from DST.ini.
constexpr dword DST_DEFAULTRULE_SIZE = 80;  // up to 79 characters
constexpr dword DST_RULETEXT_SIZE = 23;     // up to 22 characters
