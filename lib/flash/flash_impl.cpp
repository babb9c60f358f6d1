// The TMS layouts of the schedule and the time settings, decoded and encoded
// field by field (never through pointer casts: the block need not be aligned).
#include "lib/flash/flash_impl.h"

#include <string.h>

#include "lib/bytes/bytes.h"

// Translates between packed little-endian blocks and plain records for the TMS types. Field cuts a
// value out of the control word and Place puts one back; both need bits below 32, since the mask
// is built by a 32-bit shift. Each codec rejects null before writing, then zeroes its whole
// destination, and the name copies rely on those zeros.
static dword Field(dword word32, unsigned shift, unsigned bits) {
  return (word32 >> shift) & ((1u << bits) - 1);
}

// Masking before the shift keeps an oversized value out of the neighbouring field: 65 in 6 bits
// becomes 1.
static dword Place(dword value, unsigned shift, unsigned bits) {
  return (value & ((1u << bits) - 1)) << shift;
}

int FlashADDecodeTMS(const void *block, FlashADInfo *info) {
  if (block == nullptr || info == nullptr) return 0;
  const byte *b = (const byte *)block;
  // The zeros supply byte 127 of each name, which the 127-byte copies below never write.
  memset(info, 0, sizeof *info);
  info->StartTime = GetLE32(b + FLASHAD_START);
  info->EndTime = GetLE32(b + FLASHAD_END);
  info->AutoMode = GetLE32(b + FLASHAD_AUTOMODE);
  dword c = GetLE32(b + FLASHAD_CONTROL);
  // Values from 0x8000 up turn negative, so 0xFFFF reads as -1; encoding restores the same 16
  // bits.
  info->Duration = (int16_t)Field(c, FLASHAD_CTL_DURATION_SHIFT, FLASHAD_CTL_DURATION_BITS);
  info->Bits16to18 = Field(c, FLASHAD_CTL_BITS16TO18_SHIFT, FLASHAD_CTL_BITS16TO18_BITS);
  info->Bits19to22 = (int16_t)Field(c, FLASHAD_CTL_BITS19TO22_SHIFT, FLASHAD_CTL_BITS19TO22_BITS);
  info->DeleteOriginal = Field(c, FLASHAD_CTL_DELETE_SHIFT, FLASHAD_CTL_DELETE_BITS);
  info->Bit24 = (int16_t)Field(c, FLASHAD_CTL_BIT24_SHIFT, FLASHAD_CTL_BIT24_BITS);
  info->FileCount = (int16_t)Field(c, FLASHAD_CTL_COUNT_SHIFT, FLASHAD_CTL_COUNT_BITS);
  info->Bit31 = (int16_t)Field(c, FLASHAD_CTL_BIT31_SHIFT, FLASHAD_CTL_BIT31_BITS);
  // The firmware's names need not be terminated: at most 127 characters each.
  for (size_t i = 0; i < FLASHAD_NAME_COUNT; i++)
    memcpy(info->FileNames[i], b + FLASHAD_NAMES + i * FLASHAD_NAME_SIZE, FLASHAD_NAME_SIZE - 1);
  return 1;
}

int FlashADEncodeTMS(void *block, const FlashADInfo *info) {
  if (block == nullptr || info == nullptr) return 0;
  byte *b = (byte *)block;
  // Removes old names too: only characters before the terminator are copied below, so these zeros
  // end and pad each name.
  memset(b, 0, FLASHAD_BLOCK_SIZE);
  PutLE32(b + FLASHAD_START, info->StartTime);
  PutLE32(b + FLASHAD_END, info->EndTime);
  PutLE32(b + FLASHAD_AUTOMODE, info->AutoMode);
  // Duration 90, DeleteOriginal 1 and FileCount 2 with the rest 0 give 0x0480005A.
  dword c = Place((dword)(word)info->Duration, FLASHAD_CTL_DURATION_SHIFT, FLASHAD_CTL_DURATION_BITS) |
            Place(info->Bits16to18, FLASHAD_CTL_BITS16TO18_SHIFT, FLASHAD_CTL_BITS16TO18_BITS) |
            Place((dword)info->Bits19to22, FLASHAD_CTL_BITS19TO22_SHIFT, FLASHAD_CTL_BITS19TO22_BITS) |
            Place(info->DeleteOriginal, FLASHAD_CTL_DELETE_SHIFT, FLASHAD_CTL_DELETE_BITS) |
            Place((dword)info->Bit24, FLASHAD_CTL_BIT24_SHIFT, FLASHAD_CTL_BIT24_BITS) |
            Place((dword)info->FileCount, FLASHAD_CTL_COUNT_SHIFT, FLASHAD_CTL_COUNT_BITS) |
            Place((dword)info->Bit31, FLASHAD_CTL_BIT31_SHIFT, FLASHAD_CTL_BIT31_BITS);
  PutLE32(b + FLASHAD_CONTROL, c);
  for (size_t i = 0; i < FLASHAD_NAME_COUNT; i++) {
    const char *name = info->FileNames[i];
    memcpy(b + FLASHAD_NAMES + i * FLASHAD_NAME_SIZE, name, strnlen(name, FLASHAD_NAME_SIZE - 1));
  }
  return 1;
}

int FlashTimeDecodeTMS(const void *block, FlashTimeInfo *info) {
  if (block == nullptr || info == nullptr) return 0;
  const byte *b = (const byte *)block;
  memset(info, 0, sizeof *info);
  // The cast restores the sign: 0xFFC4 means -60 minutes, not 65476.
  info->UTCOffset = (int16_t)GetLE16(b + FLASHTIME_UTCOFFSET);
  info->Value2 = (int16_t)GetLE16(b + FLASHTIME_VALUE2);
  byte bits = b[FLASHTIME_BITS4];
  info->Bits0to2 = bits & 7;
  info->Bits3to5 = (bits >> 3) & 7;
  info->Bit6 = (bits >> 6) & 1;
  info->Bit7 = (bits >> 7) & 1;
  info->Byte5 = b[FLASHTIME_BYTE5];
  // One word carries two values: 0x0007 splits into DSTState 3 and Bits2to15 1.
  word dst = GetLE16(b + FLASHTIME_DST);
  info->DSTState = dst & 3;
  info->Bits2to15 = dst >> 2;
  return 1;
}
