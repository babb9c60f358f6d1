// Host access to the firmware blocks and calls that sim/fw_*.cpp export to the
// plug-in. Only binaries that carry the firmware symbols (boxsim, unit tests
// outside *_nofw folders) may use these.
#pragma once

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/tap.h"

// ---- layouts the firmware exports (little-endian like the box's CPU)
// Auto-decrypt schedule block, FW_AUTODEC_SIZE bytes:
//   OFFSET SIZE     CONTENT
//   0      4        start of the decrypt run (TF time)
//   4      4        end of the run (TF time)
//   8      4        control word: bits 0-15 duration in minutes, 23 delete
//                   original, 25-30 number of file names
//   12     4        automatic-mode word
//   16     50*128   file names, NUL-terminated
constexpr size_t FW_AUTODEC_START = 0;
constexpr size_t FW_AUTODEC_END = 4;
constexpr size_t FW_AUTODEC_CONTROL = 8;
constexpr size_t FW_AUTODEC_AUTOMODE = 12;
constexpr size_t FW_AUTODEC_NAMES = 16;
constexpr size_t FW_AUTODEC_NAME_SIZE = 128;
constexpr size_t FW_AUTODEC_NAME_COUNT = 50;
constexpr size_t FW_AUTODEC_SIZE = 6416;
static_assert(FW_AUTODEC_NAMES + FW_AUTODEC_NAME_COUNT * FW_AUTODEC_NAME_SIZE == FW_AUTODEC_SIZE,
              "auto-decrypt block layout");

// Time settings block, FW_TIMEINFO_SIZE bytes:
//   OFFSET SIZE CONTENT
//   0      2    offset of local time from UTC in minutes, signed, DST included
//   2      2    reserved (0)
//   4      1    reserved (0)
//   5      1    reserved (0)
//   6      2    bits 0-1: DST state (3 = daylight saving in effect)
constexpr size_t FW_TIMEINFO_UTCOFFSET = 0;
constexpr size_t FW_TIMEINFO_DSTSTATE = 6;
constexpr size_t FW_TIMEINFO_SIZE = 8;
static_assert(FW_TIMEINFO_DSTSTATE + 2 == FW_TIMEINFO_SIZE, "time block layout");

// Settings memory: timer pre- and post-padding in minutes, low five bits.
constexpr size_t FW_EEPROM_PREPADDING = 33;
constexpr size_t FW_EEPROM_POSTPADDING = 34;
constexpr size_t FW_EEPROM_SIZE = 1024;

// OSD map: one record per region number.
//   OFFSET SIZE CONTENT
//   0      2    x
//   2      2    y
//   4      2    width
//   6      2    height
//   8      8    reserved
constexpr size_t FW_OSDMAP_X = 0;
constexpr size_t FW_OSDMAP_Y = 2;
constexpr size_t FW_OSDMAP_W = 4;
constexpr size_t FW_OSDMAP_H = 6;
constexpr size_t FW_OSDMAP_RECORD = 16;
constexpr size_t FW_OSDMAP_COUNT = 256;

// TAP table: one 44-byte entry per application slot; the word at 40 points to
// a record whose word at 4 points to the current directory text.
constexpr size_t FW_TAPTASK_DIRRECORD = 40;
constexpr size_t FW_TAPTASK_ENTRY = 44;
constexpr size_t FW_TAPTASK_COUNT = 16;
constexpr dword FW_PLUGIN_TAP_INDEX = 3;  // not 0, so that a wrong index shows

// Recording-file table: three 32-bit file-record words per slot.
constexpr size_t FW_RECFILE_ENTRY = 12;

byte *SimFwAutoDecBlock(void);
byte *SimFwTimeInfoBlock(void);
byte *SimFwEeprom(void);
void SimSetTimerPadding(byte preMinutes, byte postMinutes);
// Device events the plug-in posted through PutDevEvt, oldest first.
std::vector<std::pair<word, dword>> SimFwDeviceEvents(void);
unsigned SimFwOptimizeListCalls(void);
