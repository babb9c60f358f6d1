// Decoder and encoder of the TMS family's header (satellite, terrestrial and
// cable variants), shared by the three model functions of each direction.
#include <string.h>

#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

// Cable transponder block (offsets of the cable variant only).
static constexpr size_t CAB_TPWORD32 = 1396;  // 24 bits, stored shifted left by 8
static constexpr size_t CAB_TPWORD2 = 1400;
static constexpr size_t CAB_PSID = 1402;
static constexpr size_t CAB_TPWORD3 = 1404;
static constexpr size_t CAB_TPBITS5 = 1406;
static constexpr size_t CAB_TPBYTE7 = 1407;
// The cable block takes 12 bytes where the other variants use 16, so the trailer starts 4 bytes
// earlier, at 1408, and its last value ends at 2124 instead of 2128.
static constexpr size_t CAB_TRAILERCOUNT = 1408;
static constexpr size_t CAB_TRAILERTABLE = 1412;
static constexpr size_t CAB_TRAILERVALUE = 2120;
static_assert(CAB_TRAILERTABLE + INF_TRAILERTABLE_SIZE == CAB_TRAILERVALUE, "cable trailer");
// Terrestrial transponder block.
static constexpr size_t TER_TPBYTE1 = 1396;
static constexpr size_t TER_TPWORD1 = 1397;  // one byte
static constexpr size_t TER_TPBYTE3 = 1398;
static constexpr size_t TER_TPBYTE5 = 1399;
static constexpr size_t TER_TPWORD32 = 1400;
static constexpr size_t TER_PSID = 1404;
static constexpr size_t TER_TPBYTE4 = 1406;
static constexpr size_t TER_TPBYTE6 = 1407;
static constexpr size_t TER_TPWORD3 = 1408;
static constexpr size_t TER_NWID = 1410;
static_assert(TER_NWID + 2 == INF_TRAILERCOUNT, "terrestrial block");

// Reads the common part first, then the transponder block of the variant, then the trailer.
// WrongEndian must already be set for this header. Magic and version are not read here, and
// transponder members belonging only to another variant keep their old values.
void DecodeTMS(const byte *B, RecHeaderInfo *I, TmsVariant V) {
  bool be = WrongEndian;
  memcpy(I->HeaderReserved1, B + INF_RESERVED6, 2);
  I->StartTime = getDword(B + INF_STARTTIME, be);
  I->DurationMin = getWord(B + INF_DURATIONMIN, be);
  I->DurationSec = getWord(B + INF_DURATIONSEC, be);
  // One byte is split between two members: 0x46 gives CryptFlag 2 and HeaderFlags 0x44.
  // HeaderFlags keeps its bits in place, so the encoder can join both without shifting.
  I->CryptFlag = B[INF_CRYPTFLAGS] & CRYPT_STATE_MASK;
  I->HeaderFlags = B[INF_CRYPTFLAGS] & 0xFC;
  // The two flags hold their mask when set, 0x80 and 0x40, not 1; test them against zero.
  I->ADCopyFlag = B[INF_FLAGS2] & FLAGS2_ADCOPY;
  I->TSFlag = B[INF_FLAGS2] & FLAGS2_TS;
  I->Flags2 = B[INF_FLAGS2] & 0x3F;
  // The range covers bytes 18 to 27, so the CI+ flag at 26 ends up in HeaderReserved2[8].
  memcpy(I->HeaderReserved2, B + INF_RESERVED18, INF_RESERVED18_SIZE);
  I->SourceIndex = B[INF_SOURCEINDEX];
  I->ServiceType = B[INF_SERVICETYPE];
  // The flags run upwards from bit 12 = A to bit 15 = D, the reverse of the TF7k7HDPVR's order.
  // Example: 0x1405 gives index 5, number 1 and only flag A set.
  word sb = getWord(B + INF_SERVICEBITS, be);
  I->ServiceIndex = sb & 0x3FF;
  I->ServiceNumber = (sb >> 10) & 3;
  I->ServiceFlagA = (sb >> 12) & 1;
  I->ServiceFlagB = (sb >> 13) & 1;
  I->ServiceFlagC = (sb >> 14) & 1;
  I->ServiceFlagD = (sb >> 15) & 1;
  I->ServiceID = getWord(B + INF_SERVICEID, be);
  I->PMTPID = getWord(B + INF_PMTPID, be);
  I->PCRPID = getWord(B + INF_PCRPID, be);
  I->VideoPID = getWord(B + INF_VIDEOPID, be);
  I->AudioPID = getWord(B + INF_AUDIOPID, be);
  CopyText(I->ServiceName, B + INF_SERVICENAME, INF_SERVICENAME_SIZE);
  I->VideoStreamType = B[INF_VIDEOSTREAMTYPE];
  I->AudioStreamType = B[INF_AUDIOSTREAMTYPE];
  memcpy(I->EventReserved, B + INF_EVENTRESERVED, 2);
  // Minutes come first here: the bytes 35, 1 give 95.
  I->EventDuration = B[INF_EVENTDURATIONMIN] + B[INF_EVENTDURATIONHOUR] * 60;
  I->EventID = getDword(B + INF_EVENTID, be);
  I->EventStartTime = getDword(B + INF_EVENTSTARTTIME, be);
  I->EventEndTime = getDword(B + INF_EVENTENDTIME, be);
  I->EventByte1 = B[INF_EVENTBYTE1];
  I->EventByte2 = B[INF_EVENTBYTE2];
  // The name's length tells where the description begins, as nothing separates them. With a length
  // of 20, the description starts at 87 + 20 = 107 and may take 253 bytes.
  size_t n = B[INF_EVENTNAMELENGTH];
  if (n > INF_EVENTTEXT_SIZE) n = INF_EVENTTEXT_SIZE;
  CopyText(I->EventName, B + INF_EVENTTEXT, n);
  CopyText(I->EventDescription, B + INF_EVENTTEXT + n, INF_EVENTTEXT_SIZE - n);
  DecodeExtInfo(B, INF_EXTBLOCK, I);

  if (V == TMS_SAT) {
    I->TPByte1 = B[INF_TP_BYTEA];
    // Six values are packed into the low 12 bits. Example: 0x08B7 gives TPBit0 = 1, TPBits1 = 3,
    // TPBit4 = 1, TPBits5 = 1, TPBits7 = 1 and TPBit11 = 1. Bits 12 to 15 are not kept.
    word tb = getWord(B + INF_TP_BITS, be);
    I->TPBit0 = tb & 1;
    I->TPBits1 = (tb >> 1) & 7;
    I->TPBit4 = (tb >> 4) & 1;
    I->TPBits5 = (tb >> 5) & 3;
    I->TPBits7 = (tb >> 7) & 0x0F;
    I->TPBit11 = (tb >> 11) & 1;
    I->TPByte5 = B[INF_TP_BYTEB];
    I->TPWord32 = getDword(B + INF_TP_WORD32, be);
    I->TPWord2 = getWord(B + INF_TP_HALFWORD, be);
    I->PSID = getWord(B + INF_TP_PSID, be);
    I->NWID = getWord(B + INF_TP_NWID, be);
    I->TPWord3 = getWord(B + INF_TP_WORD3, be);
  } else if (V == TMS_TER) {
    I->TPByte1 = B[TER_TPBYTE1];
    // This variant stores TPWord1 in one byte, so no byte order applies.
    I->TPWord1 = B[TER_TPWORD1];
    I->TPByte3 = B[TER_TPBYTE3];
    I->TPByte5 = B[TER_TPBYTE5];
    I->TPWord32 = getDword(B + TER_TPWORD32, be);
    I->PSID = getWord(B + TER_PSID, be);
    I->TPByte4 = B[TER_TPBYTE4];
    I->TPByte6 = B[TER_TPBYTE6];
    I->TPWord3 = getWord(B + TER_TPWORD3, be);
    I->NWID = getWord(B + TER_NWID, be);
  } else {
    // The value sits in the upper three bytes: a stored 0x12345600 is decoded as 0x123456.
    I->TPWord32 = getDword(B + CAB_TPWORD32, be) >> 8;
    I->TPWord2 = getWord(B + CAB_TPWORD2, be);
    I->PSID = getWord(B + CAB_PSID, be);
    I->TPWord3 = getWord(B + CAB_TPWORD3, be);
    I->TPBits5 = B[CAB_TPBITS5];
    I->TPByte7 = B[CAB_TPBYTE7];
  }
  bool cab = V == TMS_CAB;
  // Count, table and last value all move together for cable, so the three choices must agree.
  I->TrailerCount = getDword(B + (cab ? CAB_TRAILERCOUNT : INF_TRAILERCOUNT), be);
  memcpy(I->TrailerTable, B + (cab ? CAB_TRAILERTABLE : INF_TRAILERTABLE), INF_TRAILERTABLE_SIZE);
  I->TrailerValue = getDword(B + (cab ? CAB_TRAILERVALUE : INF_TRAILERVALUE), be);
}

// Mirror of DecodeTMS for a cleared buffer: short texts rely on the zeros already there.
void EncodeTMS(byte *B, const RecHeaderInfo *I, TmsVariant V) {
  // The numeric fields are written little-endian whatever WrongEndian says, even if Info came from
  // a big-endian header.
  const bool be = false;
  memcpy(B + INF_HEADERMAGIC, INF_MAGIC, 4);
  // Together the two bytes are 0x8000 in little-endian order. Swapped, as 0x80 0x00, they would
  // mark the header as big-endian for the decoder.
  B[INF_HEADERVERSION] = 0x00;
  B[INF_HEADERVERSION + 1] = 0x80;
  memcpy(B + INF_RESERVED6, I->HeaderReserved1, 2);
  setDword(B + INF_STARTTIME, I->StartTime, be);
  setWord(B + INF_DURATIONMIN, I->DurationMin, be);
  setWord(B + INF_DURATIONSEC, I->DurationSec, be);
  B[INF_CRYPTFLAGS] = (byte)((I->HeaderFlags & 0xFC) | (I->CryptFlag & CRYPT_STATE_MASK));
  // Any non-zero flag value sets its bit, so both 1 and the mask left by the decoder work.
  B[INF_FLAGS2] = (byte)((I->ADCopyFlag ? FLAGS2_ADCOPY : 0) | (I->TSFlag ? FLAGS2_TS : 0) |
                         (I->Flags2 & 0x3F));
  memcpy(B + INF_RESERVED18, I->HeaderReserved2, INF_RESERVED18_SIZE);
  B[INF_SOURCEINDEX] = I->SourceIndex;
  B[INF_SERVICETYPE] = I->ServiceType;
  // Masking drops bits beyond a value's width, so an oversized index cannot change the number or
  // the flags.
  word sb = (word)((I->ServiceIndex & 0x3FF) | (I->ServiceNumber & 3) << 10 |
                   (I->ServiceFlagA & 1) << 12 | (I->ServiceFlagB & 1) << 13 |
                   (I->ServiceFlagC & 1) << 14 | (I->ServiceFlagD & 1) << 15);
  setWord(B + INF_SERVICEBITS, sb, be);
  setWord(B + INF_SERVICEID, I->ServiceID, be);
  setWord(B + INF_PMTPID, I->PMTPID, be);
  setWord(B + INF_PCRPID, I->PCRPID, be);
  setWord(B + INF_VIDEOPID, I->VideoPID, be);
  setWord(B + INF_AUDIOPID, I->AudioPID, be);
  PutText(B + INF_SERVICENAME, I->ServiceName, INF_SERVICENAME_SIZE);
  B[INF_VIDEOSTREAMTYPE] = I->VideoStreamType;
  B[INF_AUDIOSTREAMTYPE] = I->AudioStreamType;
  memcpy(B + INF_EVENTRESERVED, I->EventReserved, 2);
  B[INF_EVENTDURATIONMIN] = (byte)(I->EventDuration % 60);
  // One byte of hours limits the duration to 15359 minutes.
  B[INF_EVENTDURATIONHOUR] = (byte)(I->EventDuration / 60);
  setDword(B + INF_EVENTID, I->EventID, be);
  setDword(B + INF_EVENTSTARTTIME, I->EventStartTime, be);
  setDword(B + INF_EVENTENDTIME, I->EventEndTime, be);
  B[INF_EVENTBYTE1] = I->EventByte1;
  B[INF_EVENTBYTE2] = I->EventByte2;
  // The name is cut to what the length byte can express; at 255 bytes it still leaves 273 - 255 =
  // 18 for the description.
  size_t n = strnlen(I->EventName, EVENTNAME_MAX);
  B[INF_EVENTNAMELENGTH] = (byte)n;
  memcpy(B + INF_EVENTTEXT, I->EventName, n);
  PutText(B + INF_EVENTTEXT + n, I->EventDescription, INF_EVENTTEXT_SIZE - n);
  EncodeExtInfo(B, INF_EXTBLOCK, I, be);

  if (V == TMS_SAT) {
    B[INF_TP_BYTEA] = I->TPByte1;
    // Packs the bits at the positions DecodeTMS reads; bits 12 to 15 are written as zero.
    word tb = (word)((I->TPBit0 & 1) | (I->TPBits1 & 7) << 1 | (I->TPBit4 & 1) << 4 |
                     (I->TPBits5 & 3) << 5 | (I->TPBits7 & 0x0F) << 7 | (I->TPBit11 & 1) << 11);
    setWord(B + INF_TP_BITS, tb, be);
    B[INF_TP_BYTEB] = I->TPByte5;
    setDword(B + INF_TP_WORD32, I->TPWord32, be);
    setWord(B + INF_TP_HALFWORD, I->TPWord2, be);
    setWord(B + INF_TP_PSID, I->PSID, be);
    setWord(B + INF_TP_NWID, I->NWID, be);
    setWord(B + INF_TP_WORD3, I->TPWord3, be);
  } else if (V == TMS_TER) {
    B[TER_TPBYTE1] = I->TPByte1;
    // Only the low byte of TPWord1 fits: 0x0102 is stored as 0x02.
    B[TER_TPWORD1] = (byte)I->TPWord1;
    B[TER_TPBYTE3] = I->TPByte3;
    B[TER_TPBYTE5] = I->TPByte5;
    setDword(B + TER_TPWORD32, I->TPWord32, be);
    setWord(B + TER_PSID, I->PSID, be);
    B[TER_TPBYTE4] = I->TPByte4;
    B[TER_TPBYTE6] = I->TPByte6;
    setWord(B + TER_TPWORD3, I->TPWord3, be);
    setWord(B + TER_NWID, I->NWID, be);
  } else {
    // Undoes the decoder's shift; only the low 24 bits of TPWord32 survive, and the lowest stored
    // byte is zero.
    setDword(B + CAB_TPWORD32, I->TPWord32 << 8, be);
    setWord(B + CAB_TPWORD2, I->TPWord2, be);
    setWord(B + CAB_PSID, I->PSID, be);
    setWord(B + CAB_TPWORD3, I->TPWord3, be);
    B[CAB_TPBITS5] = I->TPBits5;
    B[CAB_TPBYTE7] = I->TPByte7;
  }
  // The trailer must use the same cable offsets as in DecodeTMS, or it would be read back 4 bytes
  // off.
  bool cab = V == TMS_CAB;
  setDword(B + (cab ? CAB_TRAILERCOUNT : INF_TRAILERCOUNT), I->TrailerCount, be);
  memcpy(B + (cab ? CAB_TRAILERTABLE : INF_TRAILERTABLE), I->TrailerTable, INF_TRAILERTABLE_SIZE);
  setDword(B + (cab ? CAB_TRAILERVALUE : INF_TRAILERVALUE), I->TrailerValue, be);
}
