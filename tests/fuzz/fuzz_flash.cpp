// Fuzzes the decoding of the firmware's flash blocks (the auto-decrypt
// schedule and the time settings) for each system type: arbitrary block bytes
// decode into records whose fields stay within their bits and whose names
// are terminated inside their slots, and encoding a
// decoded schedule and decoding it again gives the same record.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lib/flash/flash.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Equal fields, and equal names up to their terminator (what follows it in a
// slot is no part of the name).
bool SameSchedule(const FlashADInfo &a, const FlashADInfo &b) {
  if (a.StartTime != b.StartTime || a.EndTime != b.EndTime || a.Duration != b.Duration ||
      a.Bits16to18 != b.Bits16to18 || a.DeleteOriginal != b.DeleteOriginal ||
      a.FileCount != b.FileCount || a.AutoMode != b.AutoMode || a.Bits19to22 != b.Bits19to22 ||
      a.Bit24 != b.Bit24 || a.Bit31 != b.Bit31)
    return false;
  for (size_t i = 0; i < FLASHAD_NAME_COUNT; i++)
    if (strcmp(a.FileNames[i], b.FileNames[i]) != 0) return false;
  return true;
}

typedef int (*ADDecode)(const void *, FlashADInfo *);
typedef int (*ADEncode)(void *, const FlashADInfo *);
typedef int (*TimeDecode)(const void *, FlashTimeInfo *);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const ADDecode kDecode[] = {FlashADDecode_ST_TMSS, FlashADDecode_ST_TMST, FlashADDecode_ST_TMSC};
  static const ADEncode kEncode[] = {FlashADEncode_ST_TMSS, FlashADEncode_ST_TMST, FlashADEncode_ST_TMSC};
  static const TimeDecode kTime[] = {FlashTimeDecode_ST_TMSS, FlashTimeDecode_ST_TMST,
                                     FlashTimeDecode_ST_TMSC};
  // The block in a heap copy of exactly its size, so a read past it is caught.
  FlashADBlock *block = (FlashADBlock *)malloc(sizeof(FlashADBlock));
  memset(block, 0, sizeof *block);
  memcpy(block->bytes, data, size < sizeof block->bytes ? size : sizeof block->bytes);
  static FlashADInfo info, again;
  static FlashADBlock encoded;
  for (int t = 0; t < 3; t++) {
    memset(&info, 0, sizeof info);
    FuzzCheck(kDecode[t](block, &info) == 1);
    // The count mirrors its six bits, which can name more than the 50 slots:
    // a reader of the names must bound itself by the slots.
    FuzzCheck(info.FileCount >= 0 && info.FileCount < (1 << FLASHAD_CTL_COUNT_BITS));
    for (size_t i = 0; i < FLASHAD_NAME_COUNT; i++)
      FuzzCheck(memchr(info.FileNames[i], 0, FLASHAD_NAME_SIZE) != nullptr);
    memset(&encoded, 0, sizeof encoded);
    FuzzCheck(kEncode[t](&encoded, &info) == 1);
    memset(&again, 0, sizeof again);
    FuzzCheck(kDecode[t](&encoded, &again) == 1);
    FuzzCheck(SameSchedule(info, again));
  }
  free(block);

  FlashTimeBlock *tb = (FlashTimeBlock *)malloc(sizeof(FlashTimeBlock));
  memset(tb, 0, sizeof *tb);
  memcpy(tb->bytes, data, size < sizeof tb->bytes ? size : sizeof tb->bytes);
  for (int t = 0; t < 3; t++) {
    FlashTimeInfo ti;
    memset(&ti, 0, sizeof ti);
    FuzzCheck(kTime[t](tb, &ti) == 1);
    FuzzCheck(ti.DSTState <= 3 && ti.Bits0to2 <= 7 && ti.Bits3to5 <= 7 && ti.Bit6 <= 1 && ti.Bit7 <= 1);
  }
  free(tb);
  FuzzCheck(FlashADDecode_ST_TMSS(nullptr, &info) == 0);
  return 0;
}
