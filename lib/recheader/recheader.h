// Recording headers (".inf"): the byte layout of the TMS family's 2128-byte
// header, the decoder and encoder for every receiver model, and the
// model-dependent recording slots and recording file names.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- TMS header layout
// The header the TMS receivers write (satellite variant); little-endian on
// disk (the codec also recognises big-endian copies by their version bytes).
//   OFFSET SIZE CONTENT
//   0      4    magic "TFrc"
//   4      2    header version (0x8000 in headers this program writes)
//   6      1    reserved
//   7      1    ScanFlags (INF_SCAN_*)
//   8      4    start time (TF time)
//   12     2    duration, minutes
//   14     2    duration, seconds
//   16     1    CryptFlags: bits 0-1 crypt state, bits 2-7 firmware flags
//   17     1    Flags2: bit 7 ADCopyFlag, bit 6 TSFlag, bits 0-5 firmware flags
//   18     8    reserved
//   26     1    CI+ flag
//   27     1    reserved
//   28     1    source index
//   29     1    service type: 0 TV, 1 radio
//   30     2    service bits: 0-9 index, 10-11 number, 12-15 flags A-D
//   32     2    service id
//   34     2    PMT PID
//   36     2    PCR PID
//   38     2    video PID (0 none)
//   40     2    audio PID
//   42     24   service name, NUL-padded
//   66     1    video stream type (0x1A, 0x1B: HD)
//   67     1    audio stream type
//   68     2    reserved (EventReserved)
//   70     1    event duration, minutes part
//   71     1    event duration, hours part
//   72     4    event id
//   76     4    event start (TF time)
//   80     4    event end (TF time)
//   84     1    event byte 1
//   85     1    event name length (bytes)
//   86     1    event byte 2
//   87     273  event name, then the short description; NUL-padded
//   360    1036 extended event block (INF_EXT_* relative offsets)
//   1396   16   transponder block (satellite: INF_TP_*)
//   1412   4    trailer count
//   1416   708  trailer table (177 words)
//   2124   4    trailer value
constexpr size_t INF_HEADERMAGIC = 0;
constexpr size_t INF_HEADERVERSION = 4;
constexpr size_t INF_RESERVED6 = 6;
constexpr size_t INF_SCANFLAGS = 7;
constexpr size_t INF_STARTTIME = 8;
constexpr size_t INF_DURATIONMIN = 12;
constexpr size_t INF_DURATIONSEC = 14;
constexpr size_t INF_CRYPTFLAGS = 16;
constexpr size_t INF_FLAGS2 = 17;
constexpr size_t INF_RESERVED18 = 18;
constexpr size_t INF_RESERVED18_SIZE = 10;  // bytes 18-27, the CI+ flag included
constexpr size_t INF_CIPLUSFLAG = 26;
constexpr size_t INF_SOURCEINDEX = 28;
constexpr size_t INF_SERVICETYPE = 29;
constexpr size_t INF_SERVICEBITS = 30;
constexpr size_t INF_SERVICEID = 32;
constexpr size_t INF_PMTPID = 34;
constexpr size_t INF_PCRPID = 36;
constexpr size_t INF_VIDEOPID = 38;
constexpr size_t INF_AUDIOPID = 40;
constexpr size_t INF_SERVICENAME = 42;
constexpr size_t INF_SERVICENAME_SIZE = 24;
constexpr size_t INF_VIDEOSTREAMTYPE = 66;
constexpr size_t INF_AUDIOSTREAMTYPE = 67;
constexpr size_t INF_EVENTRESERVED = 68;
constexpr size_t INF_EVENTDURATIONMIN = 70;
constexpr size_t INF_EVENTDURATIONHOUR = 71;
constexpr size_t INF_EVENTID = 72;
constexpr size_t INF_EVENTSTARTTIME = 76;
constexpr size_t INF_EVENTENDTIME = 80;
constexpr size_t INF_EVENTBYTE1 = 84;
constexpr size_t INF_EVENTNAMELENGTH = 85;
constexpr size_t INF_EVENTBYTE2 = 86;
constexpr size_t INF_EVENTTEXT = 87;
constexpr size_t INF_EVENTTEXT_SIZE = 273;
constexpr size_t INF_EXTBLOCK = 360;
constexpr size_t INF_EXTSERVICEID = 360;
constexpr size_t INF_EXTTEXTLENGTH = 362;
constexpr size_t INF_EXTEVENTID = 364;
constexpr size_t INF_EXTTEXT = 368;
constexpr size_t INF_EXTTEXT_SIZE = 1024;
constexpr size_t INF_EXTTEXTSPLIT = 1392;
constexpr size_t INF_EXTRESERVED = 1393;
constexpr size_t INF_TPBLOCK = 1396;
constexpr size_t INF_TP_BYTEA = 1396;
constexpr size_t INF_TP_BITS = 1397;
constexpr size_t INF_TP_BYTEB = 1399;
constexpr size_t INF_TP_WORD32 = 1400;
constexpr size_t INF_TP_HALFWORD = 1404;
constexpr size_t INF_TP_PSID = 1406;
constexpr size_t INF_TP_NWID = 1408;
constexpr size_t INF_TP_WORD3 = 1410;
constexpr size_t INF_TRAILERCOUNT = 1412;
constexpr size_t INF_TRAILERTABLE = 1416;
constexpr size_t INF_TRAILERTABLE_SIZE = 708;
constexpr size_t INF_TRAILERVALUE = 2124;
constexpr size_t INF_SIZE = 2128;
static_assert(INF_EVENTTEXT + INF_EVENTTEXT_SIZE == INF_EXTBLOCK, "event text ends the event block");
static_assert(INF_EXTTEXT + INF_EXTTEXT_SIZE == INF_EXTTEXTSPLIT, "extended text");
static_assert(INF_TP_WORD3 + 2 == INF_TRAILERCOUNT, "transponder block");
static_assert(INF_TRAILERTABLE + INF_TRAILERTABLE_SIZE == INF_TRAILERVALUE, "trailer table");
static_assert(INF_TRAILERVALUE + 4 == INF_SIZE, "TMS header size");

// Extended event block, offsets from its start (in the header's byte order).
//   OFFSET SIZE CONTENT
//   0      2    service id
//   2      2    text length (valid 0-1023)
//   4      4    event id
//   8      1024 text
//   1032   1    split flag: the text is stored as two NUL-separated parts, swapped
//   1033   3    reserved
constexpr size_t INF_EXT_SERVICEID = 0;
constexpr size_t INF_EXT_TEXTLENGTH = 2;
constexpr size_t INF_EXT_EVENTID = 4;
constexpr size_t INF_EXT_TEXT = 8;
constexpr size_t INF_EXT_TEXTSPLIT = 1032;
constexpr size_t INF_EXT_RESERVED = 1033;
constexpr size_t INF_EXT_SIZE = 1036;
static_assert(INF_EXT_RESERVED + 3 == INF_EXT_SIZE, "extended block layout");
static_assert(INF_EXTBLOCK + INF_EXT_SIZE == INF_TPBLOCK, "extended block position");

constexpr char INF_MAGIC[4] = {'T', 'F', 'r', 'c'};
constexpr dword INF_MAGIC_BE = 0x54467263;  // "TFrc" read big-endian
constexpr word INF_VERSION_WRITTEN = 0x8000;

// ScanFlags bits (byte 7).
enum : byte {
  mvt_HasBeenScanned = 0x01,  // processed by this program
  iqt_DoNotScan = 0x02,       // another application asks not to scan
  tw_HasBeenStripped = 0x04,  // processed by the stripping tool
  tw_ToBeStripped = 0x08,     // queued for stripping
  tw_ScrambledPackets = 0x10, // the stripping tool found scrambled packets
};

// Crypt state (bits 0-1 of CryptFlags) and Flags2 bits.
enum : byte {
  CRYPT_FTA = 0,
  CRYPT_CRYPTED = 1,
  CRYPT_UNCRYPTED = 2,
  CRYPT_PARTLY = 3,
  CRYPT_STATE_MASK = 0x03,
  FLAGS2_ADCOPY = 0x80,
  FLAGS2_TS = 0x40,
};

// HD video stream types of the header (H.264 0x1B; 0x1A as the firmware uses it).
inline bool isHDStreamType(byte t) { return (byte)(t - 0x1A) < 2; }

// ---------------------------------------------------------------- decoded header
// The model-independent form of a header. Texts are NUL-terminated.
struct RecHeaderInfo {
  dword HeaderMagic;
  word HeaderVersion;
  dword StartTime;
  word DurationMin;
  word DurationSec;
  word HeaderWord1;
  word HeaderWord2;
  byte HeaderFlags;
  dword ADCopyFlag;
  dword TSFlag;
  byte Flags2;
  byte HeaderReserved1[2];
  byte HeaderReserved2[10];
  byte SourceIndex;
  byte ServiceType;
  word ServiceIndex;
  byte ServiceNumber;
  byte ServiceFlagA;
  byte ServiceFlagB;
  byte ServiceFlagC;
  byte ServiceFlagD;
  word ServiceID;
  word PMTPID;
  word PCRPID;
  word VideoPID;
  word AudioPID;
  char ServiceName[28 + 1];
  byte VideoStreamType;
  byte AudioStreamType;
  byte TPByte1;
  byte TPByte2;
  byte TPBit0;
  byte TPBits1;
  byte TPBit4;
  byte TPBits5;
  byte TPBits7;
  byte TPBit11;
  word TPWord1;
  byte TPByte3;
  byte TPByte4;
  dword TPWord32;
  word TPWord2;
  word PSID;
  word TPWord3;
  word NWID;
  byte TPByte5;
  byte TPRaw1[2];
  byte TPByte6;
  byte TPRaw2[2];
  byte TPByte7;
  byte TPRaw3[8];
  dword EventDuration;  // minutes
  dword EventID;
  dword EventStartTime;
  dword EventEndTime;
  byte EventByte1;
  byte EventByte2;
  char EventName[273 + 1];
  char EventDescription[273 + 1];
  word EventWord;
  byte EventReserved[2];
  byte EventRaw[14];
  word ExtServiceID;
  dword ExtEventID;
  word ExtTextLength;
  char ExtText[1026];
  byte ExtTextSplit;
  byte ExtReserved[3];
  byte CryptFlag;
  byte CryptReserved[3];
  dword TrailerCount;
  byte TrailerTable[708];
  dword TrailerValue;
};

// Encoder work buffer size.
constexpr size_t RECHEADER_BUFFER_SIZE = 8192;

// ---------------------------------------------------------------- codec
// Set by each HDD_DecodeRECHeader call: the header stores big-endian words.
extern bool WrongEndian;

// Decodes a header for a system type (0: the running receiver's). 1 for types
// 1-8, 11 and 13 and above (the latter decode only magic and version); 0 when
// the magic is not "TFrc" (HeaderMagic still set), for types 0, 9, 10, 12 or
// null arguments. Buffer must hold the model's whole header. The TF7k7HDPVR
// keeps magic and version at 1232 and is always read little-endian; for the
// other models version bytes 0x50 0x00, 0x80 0x00 or 0x50 0x10 mark a
// big-endian header (WrongEndian).
int HDD_DecodeRECHeader(const byte *Buffer, RecHeaderInfo *Info, int SystemType);
// Encodes Info into Buffer (RECHEADER_BUFFER_SIZE bytes, cleared first) for a
// system type (0: the running receiver's). 1 for 1-8, 11 and 13 and above
// (buffer left cleared); 0 for the unsupported types or null arguments.
int HDD_EncodeRECHeader(byte *Buffer, const RecHeaderInfo *Info, int SystemType);

// Model decoders and encoders; each takes the whole header buffer.
void HDD_DecodeRECHeader_ST_S(const byte *Buffer, RecHeaderInfo *Info);
void HDD_DecodeRECHeader_ST_T(const byte *Buffer, RecHeaderInfo *Info);
void HDD_DecodeRECHeader_ST_C(const byte *Buffer, RecHeaderInfo *Info);
void HDD_DecodeRECHeader_ST_T5700(const byte *Buffer, RecHeaderInfo *Info);
void HDD_DecodeRECHeader_ST_TMSS(const byte *Buffer, RecHeaderInfo *Info);
void HDD_DecodeRECHeader_ST_TMST(const byte *Buffer, RecHeaderInfo *Info);
void HDD_DecodeRECHeader_ST_TMSC(const byte *Buffer, RecHeaderInfo *Info);
void HDD_DecodeRECHeader_ST_T5800(const byte *Buffer, RecHeaderInfo *Info);
void HDD_DecodeRECHeader_ST_TF7k7HDPVR(const byte *Buffer, RecHeaderInfo *Info);
void HDD_EncodeRECHeader_ST_S(byte *Buffer, const RecHeaderInfo *Info);
void HDD_EncodeRECHeader_ST_T(byte *Buffer, const RecHeaderInfo *Info);
void HDD_EncodeRECHeader_ST_C(byte *Buffer, const RecHeaderInfo *Info);
void HDD_EncodeRECHeader_ST_T5700(byte *Buffer, const RecHeaderInfo *Info);
void HDD_EncodeRECHeader_ST_TMSS(byte *Buffer, const RecHeaderInfo *Info);
void HDD_EncodeRECHeader_ST_TMST(byte *Buffer, const RecHeaderInfo *Info);
void HDD_EncodeRECHeader_ST_TMSC(byte *Buffer, const RecHeaderInfo *Info);
void HDD_EncodeRECHeader_ST_T5800(byte *Buffer, const RecHeaderInfo *Info);
void HDD_EncodeRECHeader_ST_TF7k7HDPVR(byte *Buffer, const RecHeaderInfo *Info);

// The extended event block at Offset of the buffer (WrongEndian byte order for
// decoding, BigEndian for encoding).
void DecodeExtInfo(const byte *Buffer, size_t Offset, RecHeaderInfo *Info);
void EncodeExtInfo(byte *Buffer, size_t Offset, const RecHeaderInfo *Info, bool BigEndian);

// Byte-order readers and writers chosen at run time (the header may have been
// written big-endian): big-endian when BigEndian, else little-endian; the
// fixed-order ones are in lib/bytes/bytes.h.
word getWord(const byte *p, bool BigEndian);
dword getDword(const byte *p, bool BigEndian);
void setWord(byte *p, word Value, bool BigEndian);
void setDword(byte *p, dword Value, bool BigEndian);

// ---------------------------------------------------------------- recording slots and names
// Number of recording slots of this model (from the model list, else 2); cached.
dword HDD_NumberOfRECSlots(void);
// The firmware file records of a slot; 1 when the slot exists (non-null
// outputs filled), else 0 with every non-null output set to null.
int HDD_GetRecSlotFiles(byte Slot, void **File1, void **File2, void **File3);
// ".rec" or ".mpg" as the model list says for this model; ".rec" without one.
const char *GetRecExtension(void);
// True for names ending with ".rec", ".mpg" or ".ts"; false for null or "".
bool HDD_isRecFileName(const char *Name);
