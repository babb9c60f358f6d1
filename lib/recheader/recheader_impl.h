// Helpers shared inside the recording-header family.
#pragma once

#include <stddef.h>

#include "lib/recheader/recheader.h"

extern dword MaxRecStreams;       // recording slots; 0 until computed
extern const char *RecExtension;  // ".rec" or ".mpg"; null until known

// The first model-list record whose system id is sysId, or null (no list, no
// such record). Only complete records are looked at.
const byte *FindModelRecord(word sysId);

// The name length is one byte: a longer name is cut to it, so that the
// length stored still says where the description begins.
constexpr size_t EVENTNAME_MAX = 255;

// Copies a text field of at most n bytes into out (n + 1 bytes), stopping at
// the first NUL; always terminates.
void CopyText(char *out, const byte *src, size_t n);
// Writes up to n bytes of text into the field (the rest stays as cleared).
void PutText(byte *dst, const char *text, size_t n);

// ---------------------------------------------------------------- model layouts
// The three TMS variants share everything but the transponder block and the
// trailer that follows it.
enum TmsVariant : int { TMS_SAT = 0, TMS_TER = 1, TMS_CAB = 2 };
void DecodeTMS(const byte *Buffer, RecHeaderInfo *Info, TmsVariant Variant);
void EncodeTMS(byte *Buffer, const RecHeaderInfo *Info, TmsVariant Variant);

// The older (big-endian) models and the TF7k7HDPVR share one arrangement whose
// places differ per model. Offsets are from the buffer start.
enum OldFlagOrder : int {
  FLAGS_DCBA_LOW = 0,  // bits 3..0 hold D, C, B, A
  FLAGS_ABCD_LOW = 1,  // bits 3..0 hold A, B, C, D
  FLAGS_TMS_HIGH = 2,  // index 0-9, number 10-11, A 15, B 14, C 13, D 12
};
enum OldTransponder : int {
  TP_SAT_OLD = 0,    // byte, bit byte (bit 7, bits 4-6), raw 2, word32, word, PSID, raw 2, word
  TP_TER_OLD = 1,    // word, byte, byte, word32, PSID, byte, byte, word, NWID
  TP_CAB_OLD = 2,    // word32, word, PSID, word, byte, byte
  TP_SAT_7K7 = 3,    // as TP_SAT_OLD with bit 0, bits 1-3 and the high nibble kept
};
struct OldLayout {
  size_t Start;        // magic and the common start (service block at Start + 16)
  size_t NameSize;     // service name bytes (24 or 28)
  OldFlagOrder Flags;
  OldTransponder TP;
  size_t TPStart;      // first transponder byte
  size_t TPRaw3;       // T5700: 8 raw bytes; 0 none
  size_t EventReserved;
  size_t EventDuration;  // two bytes: hours first unless MinutesFirst
  bool MinutesFirst;
  size_t EventID;        // id, start, end at +0, +4, +8
  size_t EventByte1;     // byte 1, name length, byte 2, text at +0..+3
  size_t EventWord;
  size_t EventRaw;
  size_t EventRawSize;
  size_t Ext;
  size_t Crypt;          // crypt byte, then 3 reserved bytes
  size_t Trailer;        // 256 bytes
  size_t TrailerValue;
  byte Version[2];       // version bytes the encoder writes
};
constexpr size_t OLD_EVENTTEXT_SIZE = 257;
constexpr size_t OLD_TRAILERTABLE_SIZE = 256;
extern const OldLayout kLayoutS, kLayoutT, kLayoutC, kLayoutT5700, kLayoutT5800, kLayoutTF7k7;
void DecodeOld(const byte *Buffer, RecHeaderInfo *Info, const OldLayout &L);
void EncodeOld(byte *Buffer, const RecHeaderInfo *Info, const OldLayout &L);
