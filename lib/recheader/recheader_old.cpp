// Decoder and encoder of the older models' header arrangement (big-endian
// models S, T, C, T5700, T5800) and of the TF7k7HDPVR, which uses the same
// arrangement further into the buffer. The per-model places are in the
// layout records below.
#include <string.h>

#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

// Common start, relative to OldLayout::Start.
static constexpr size_t OLD_VERSION = 4;
static constexpr size_t OLD_RESERVED1 = 6;
static constexpr size_t OLD_DURATIONMIN = 8;
static constexpr size_t OLD_HEADERWORD1 = 10;
static constexpr size_t OLD_HEADERWORD2 = 12;
static constexpr size_t OLD_SOURCEINDEX = 14;
static constexpr size_t OLD_SERVICETYPE = 15;
static constexpr size_t OLD_SERVICEBITS = 16;
static constexpr size_t OLD_SERVICEID = 18;
static constexpr size_t OLD_PMTPID = 20;
static constexpr size_t OLD_PCRPID = 22;
static constexpr size_t OLD_VIDEOPID = 24;
static constexpr size_t OLD_AUDIOPID = 26;
static constexpr size_t OLD_SERVICENAME = 28;

//                         Start Name Flags           TP          TPStart TPRaw3 EvRes EvDur MinFirst EvID EvB1 EvWord EvRaw Size Ext  Crypt Trailer Value Version
const OldLayout kLayoutS = {0, 24, FLAGS_DCBA_LOW, TP_SAT_OLD, 52, 0, 68, 70, false, 72, 84, 344, 346, 14, 360, 1396, 1400, 1656, {0x50, 0x00}};
// Same places as S; only the reading of the 16 transponder bytes differs.
const OldLayout kLayoutT = {0, 24, FLAGS_DCBA_LOW, TP_TER_OLD, 52, 0, 68, 70, false, 72, 84, 344, 346, 14, 360, 1396, 1400, 1656, {0x50, 0x00}};
// The cable transponder block takes 12 bytes instead of 16, so each later field lies 4 bytes lower
// than in S: the event id is at 68 instead of 72.
const OldLayout kLayoutC = {0, 24, FLAGS_ABCD_LOW, TP_CAB_OLD, 52, 0, 64, 66, false, 68, 80, 340, 342, 14, 356, 1392, 1396, 1652, {0x50, 0x00}};
// The 8 raw bytes at 68 push each later field 8 bytes up compared with T.
const OldLayout kLayoutT5700 = {0, 24, FLAGS_ABCD_LOW, TP_TER_OLD, 52, 68, 76, 78, false, 80, 92, 352, 354, 14, 368, 1404, 1408, 1664, {0x50, 0x00}};
// The 28-byte name moves the transponder block from 52 to 56 and the fields behind it by 4. The
// raw event block is 10 bytes here, so it ends at 360 while the extended block starts at 364.
const OldLayout kLayoutT5800 = {0, 28, FLAGS_ABCD_LOW, TP_TER_OLD, 56, 0, 72, 74, false, 76, 88, 348, 350, 10, 364, 1400, 1404, 1660, {0x50, 0x10}};
// Little-endian fields, but the version bytes are written as the older models
// write them (0x50 0x00).
const OldLayout kLayoutTF7k7 = {1232, 28, FLAGS_TMS_HIGH, TP_SAT_7K7, 1288, 0, 1304, 1306, true, 1308, 1320, 1580, 1582, 14, 1596, 2632, 2636, 2892, {0x50, 0x00}};

// The service word: index, number and the four flags.
static void DecodeServiceBits(word w, RecHeaderInfo *I, OldFlagOrder order) {
  // Example: 0x9405 gives index 5, number 1, flags A and D set, B and C clear.
  if (order == FLAGS_TMS_HIGH) {
    I->ServiceIndex = w & 0x3FF;
    I->ServiceNumber = (w >> 10) & 3;
    I->ServiceFlagA = (w >> 15) & 1;
    I->ServiceFlagB = (w >> 14) & 1;
    I->ServiceFlagC = (w >> 13) & 1;
    I->ServiceFlagD = (w >> 12) & 1;
    return;
  }
  // Here the index fills the top ten bits. Example: 0x0151 gives index 5 and number 1; its lowest
  // bit is flag A in the DCBA order but flag D in the ABCD order.
  I->ServiceIndex = (w >> 6) & 0x3FF;
  I->ServiceNumber = (w >> 4) & 3;
  bool dcba = order == FLAGS_DCBA_LOW;
  I->ServiceFlagA = (w >> (dcba ? 0 : 3)) & 1;
  I->ServiceFlagB = (w >> (dcba ? 1 : 2)) & 1;
  I->ServiceFlagC = (w >> (dcba ? 2 : 1)) & 1;
  I->ServiceFlagD = (w >> (dcba ? 3 : 0)) & 1;
}

// Exact inverse of DecodeServiceBits. Each value is masked to its width, so one that is too large
// loses its upper bits instead of spilling into its neighbours: index 1025 is stored as 1.
static word EncodeServiceBits(const RecHeaderInfo *I, OldFlagOrder order) {
  if (order == FLAGS_TMS_HIGH)
    return (word)((I->ServiceIndex & 0x3FF) | (I->ServiceNumber & 3) << 10 |
                  (I->ServiceFlagA & 1) << 15 | (I->ServiceFlagB & 1) << 14 |
                  (I->ServiceFlagC & 1) << 13 | (I->ServiceFlagD & 1) << 12);
  bool dcba = order == FLAGS_DCBA_LOW;
  return (word)((I->ServiceIndex & 0x3FF) << 6 | (I->ServiceNumber & 3) << 4 |
                (I->ServiceFlagA & 1) << (dcba ? 0 : 3) | (I->ServiceFlagB & 1) << (dcba ? 1 : 2) |
                (I->ServiceFlagC & 1) << (dcba ? 2 : 1) | (I->ServiceFlagD & 1) << (dcba ? 3 : 0));
}

// Reads the fields at the places given by L. WrongEndian must already be set for this header, as
// it decides how the multi-byte fields are read. Magic and version are not read here, and members
// this arrangement does not carry, such as StartTime and VideoStreamType, keep their old values.
void DecodeOld(const byte *B, RecHeaderInfo *I, const OldLayout &L) {
  bool be = WrongEndian;
  const byte *s = B + L.Start;
  memcpy(I->HeaderReserved1, s + OLD_RESERVED1, 2);
  I->DurationMin = getWord(s + OLD_DURATIONMIN, be);
  I->HeaderWord1 = getWord(s + OLD_HEADERWORD1, be);
  I->HeaderWord2 = getWord(s + OLD_HEADERWORD2, be);
  I->SourceIndex = s[OLD_SOURCEINDEX];
  I->ServiceType = s[OLD_SERVICETYPE];
  DecodeServiceBits(getWord(s + OLD_SERVICEBITS, be), I, L.Flags);
  I->ServiceID = getWord(s + OLD_SERVICEID, be);
  I->PMTPID = getWord(s + OLD_PMTPID, be);
  I->PCRPID = getWord(s + OLD_PCRPID, be);
  I->VideoPID = getWord(s + OLD_VIDEOPID, be);
  I->AudioPID = getWord(s + OLD_AUDIOPID, be);
  CopyText(I->ServiceName, s + OLD_SERVICENAME, L.NameSize);

  const byte *t = B + L.TPStart;
  switch (L.TP) {
    // Both satellite forms agree on all bytes but the second, which is split by the inner test.
    case TP_SAT_OLD:
    case TP_SAT_7K7:
      I->TPByte1 = t[0];
      // Example: 0xB0 gives TPBit0 = 1 and TPBits1 = 3; the low four bits are not kept.
      if (L.TP == TP_SAT_OLD) {
        I->TPBit0 = (t[1] >> 7) & 1;
        I->TPBits1 = (t[1] >> 4) & 7;
      } else {
        // Here the same two values sit at the low end: 0xB7 gives TPBit0 = 1, TPBits1 = 3 and
        // TPByte2 = 0xB0, the high nibble staying in place.
        I->TPBit0 = t[1] & 1;
        I->TPBits1 = (t[1] >> 1) & 7;
        I->TPByte2 = t[1] & 0xF0;
      }
      // Raw pairs are copied in stored order, whatever the header's byte order.
      memcpy(I->TPRaw1, t + 2, 2);
      I->TPWord32 = getDword(t + 4, be);
      I->TPWord2 = getWord(t + 8, be);
      I->PSID = getWord(t + 10, be);
      memcpy(I->TPRaw2, t + 12, 2);
      I->TPWord3 = getWord(t + 14, be);
      break;
    case TP_TER_OLD:
      I->TPWord1 = getWord(t + 0, be);
      I->TPByte3 = t[2];
      I->TPByte5 = t[3];
      I->TPWord32 = getDword(t + 4, be);
      I->PSID = getWord(t + 8, be);
      I->TPByte4 = t[10];
      I->TPByte6 = t[11];
      I->TPWord3 = getWord(t + 12, be);
      I->NWID = getWord(t + 14, be);
      break;
    case TP_CAB_OLD:
      I->TPWord32 = getDword(t + 0, be);
      I->TPWord2 = getWord(t + 4, be);
      I->PSID = getWord(t + 6, be);
      I->TPWord3 = getWord(t + 8, be);
      I->TPBits5 = t[10];
      I->TPByte7 = t[11];
      break;
  }
  // Offset 0 can mean "none" because the buffer start can never be the place of these bytes.
  if (L.TPRaw3 != 0) memcpy(I->TPRaw3, B + L.TPRaw3, 8);

  memcpy(I->EventReserved, B + L.EventReserved, 2);
  byte first = B[L.EventDuration], second = B[L.EventDuration + 1];
  // Example: 95 minutes is stored as 1, 35 with hours first and as 35, 1 with minutes first.
  I->EventDuration = L.MinutesFirst ? first + second * 60u : first * 60u + second;
  I->EventID = getDword(B + L.EventID, be);
  I->EventStartTime = getDword(B + L.EventID + 4, be);
  I->EventEndTime = getDword(B + L.EventID + 8, be);
  I->EventByte1 = B[L.EventByte1];
  // The description follows the name directly, so this length is the only mark between them. With
  // a length of 10, the description starts 13 bytes after EventByte1 and may take 247 bytes.
  size_t n = B[L.EventByte1 + 1];
  I->EventByte2 = B[L.EventByte1 + 2];
  if (n > OLD_EVENTTEXT_SIZE) n = OLD_EVENTTEXT_SIZE;
  CopyText(I->EventName, B + L.EventByte1 + 3, n);
  CopyText(I->EventDescription, B + L.EventByte1 + 3 + n, OLD_EVENTTEXT_SIZE - n);
  I->EventWord = getWord(B + L.EventWord, be);
  // EventRaw has room for 14 bytes; with the T5800's 10, the last four keep their old values.
  memcpy(I->EventRaw, B + L.EventRaw, L.EventRawSize);
  DecodeExtInfo(B, L.Ext, I);
  I->CryptFlag = B[L.Crypt];
  memcpy(I->CryptReserved, B + L.Crypt + 1, 3);
  // Only the first 256 of the 708 table bytes are filled; the others stay as they were.
  memcpy(I->TrailerTable, B + L.Trailer, OLD_TRAILERTABLE_SIZE);
  I->TrailerValue = getDword(B + L.TrailerValue, be);
}

// Mirror of DecodeOld: a place or bit changed in one must be changed in the other. The buffer must
// arrive cleared, since short texts are written without padding or a terminator.
void EncodeOld(byte *B, const RecHeaderInfo *I, const OldLayout &L) {
  // The byte order follows from the layout and not from WrongEndian, so an earlier decode has no
  // influence: the TF7k7HDPVR is written little-endian, the other five big-endian.
  bool be = L.TP != TP_SAT_7K7;
  byte *s = B + L.Start;
  memcpy(s, INF_MAGIC, 4);
  // Written as single bytes, so the version looks the same in either byte order.
  s[OLD_VERSION] = L.Version[0];
  s[OLD_VERSION + 1] = L.Version[1];
  memcpy(s + OLD_RESERVED1, I->HeaderReserved1, 2);
  setWord(s + OLD_DURATIONMIN, I->DurationMin, be);
  setWord(s + OLD_HEADERWORD1, I->HeaderWord1, be);
  setWord(s + OLD_HEADERWORD2, I->HeaderWord2, be);
  s[OLD_SOURCEINDEX] = I->SourceIndex;
  s[OLD_SERVICETYPE] = I->ServiceType;
  setWord(s + OLD_SERVICEBITS, EncodeServiceBits(I, L.Flags), be);
  setWord(s + OLD_SERVICEID, I->ServiceID, be);
  setWord(s + OLD_PMTPID, I->PMTPID, be);
  setWord(s + OLD_PCRPID, I->PCRPID, be);
  setWord(s + OLD_VIDEOPID, I->VideoPID, be);
  setWord(s + OLD_AUDIOPID, I->AudioPID, be);
  PutText(s + OLD_SERVICENAME, I->ServiceName, L.NameSize);

  byte *t = B + L.TPStart;
  switch (L.TP) {
    case TP_SAT_OLD:
    case TP_SAT_7K7:
      t[0] = I->TPByte1;
      // Inverse of the split in DecodeOld; masking keeps an oversized value out of the
      // neighbouring bits, and of TPByte2 only the high nibble is used.
      if (L.TP == TP_SAT_OLD)
        t[1] = (byte)((I->TPBit0 & 1) << 7 | (I->TPBits1 & 7) << 4);
      else
        t[1] = (byte)((I->TPBit0 & 1) | (I->TPBits1 & 7) << 1 | (I->TPByte2 & 0xF0));
      memcpy(t + 2, I->TPRaw1, 2);
      setDword(t + 4, I->TPWord32, be);
      setWord(t + 8, I->TPWord2, be);
      setWord(t + 10, I->PSID, be);
      memcpy(t + 12, I->TPRaw2, 2);
      setWord(t + 14, I->TPWord3, be);
      break;
    case TP_TER_OLD:
      setWord(t + 0, I->TPWord1, be);
      t[2] = I->TPByte3;
      t[3] = I->TPByte5;
      setDword(t + 4, I->TPWord32, be);
      setWord(t + 8, I->PSID, be);
      t[10] = I->TPByte4;
      t[11] = I->TPByte6;
      setWord(t + 12, I->TPWord3, be);
      setWord(t + 14, I->NWID, be);
      break;
    case TP_CAB_OLD:
      setDword(t + 0, I->TPWord32, be);
      setWord(t + 4, I->TPWord2, be);
      setWord(t + 6, I->PSID, be);
      setWord(t + 8, I->TPWord3, be);
      t[10] = I->TPBits5;
      t[11] = I->TPByte7;
      break;
  }
  if (L.TPRaw3 != 0) memcpy(B + L.TPRaw3, I->TPRaw3, 8);

  memcpy(B + L.EventReserved, I->EventReserved, 2);
  // Hours get a single byte, so the longest duration that can be stored is 255 * 60 + 59 = 15359
  // minutes.
  byte hours = (byte)(I->EventDuration / 60), minutes = (byte)(I->EventDuration % 60);
  B[L.EventDuration] = L.MinutesFirst ? minutes : hours;
  B[L.EventDuration + 1] = L.MinutesFirst ? hours : minutes;
  setDword(B + L.EventID, I->EventID, be);
  setDword(B + L.EventID + 4, I->EventStartTime, be);
  setDword(B + L.EventID + 8, I->EventEndTime, be);
  B[L.EventByte1] = I->EventByte1;
  // The cut applies to the text as well as to the length byte: a 260-byte name is stored as 255
  // bytes, which leaves 257 - 255 = 2 bytes for the description.
  size_t n = strnlen(I->EventName, EVENTNAME_MAX);
  B[L.EventByte1 + 1] = (byte)n;
  B[L.EventByte1 + 2] = I->EventByte2;
  // No NUL is put between name and description; the description starts right at the stored length.
  memcpy(B + L.EventByte1 + 3, I->EventName, n);
  PutText(B + L.EventByte1 + 3 + n, I->EventDescription, OLD_EVENTTEXT_SIZE - n);
  setWord(B + L.EventWord, I->EventWord, be);
  memcpy(B + L.EventRaw, I->EventRaw, L.EventRawSize);
  // The byte order is passed on so that the extended block matches the rest of the header.
  EncodeExtInfo(B, L.Ext, I, be);
  B[L.Crypt] = I->CryptFlag;
  memcpy(B + L.Crypt + 1, I->CryptReserved, 3);
  memcpy(B + L.Trailer, I->TrailerTable, OLD_TRAILERTABLE_SIZE);
  setDword(B + L.TrailerValue, I->TrailerValue, be);
}
