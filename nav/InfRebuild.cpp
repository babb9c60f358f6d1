// Reconstruction of a missing ".inf" from the recording itself: PMT, the
// running EIT present/following event and the PCR span, written in the TMS
// satellite layout with fixed values for everything the stream cannot tell.
// The readers take the data and its end and never copy beyond a field.
#include "nav/InfRebuild.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "app/Log.h"
#include "app/TSTools.h"
#include "lib/bytes/bytes.h"
#include "lib/hdd/hdd.h"
#include "lib/psbuffer/psbuffer.h"
#include "lib/psi/psi.h"
#include "lib/recheader/recheader.h"
#include "lib/text/text.h"
#include "lib/time/time.h"
#include "lib/ts/ts.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"

static char DebugStringThread[512];

// ---------------------------------------------------------------- constants
constexpr int INFR_BLOCK_PACKETS = 30000;  // packets per read, one buffer for all reads
constexpr int INFR_MIDDLE_BLOCKS = 10;     // reads from the middle while looking for the event
constexpr int32_t INFR_TABLE_SLOT = 0x4000;
constexpr int INFR_DEFAULT_MINUTES = 120;  // duration when the PCR cannot tell
constexpr int INFR_PATH_SIZE = 512;

// A section's length below this, less the EIT header, holds no event.
constexpr int EIT_MIN_REMAINING = 5;

// Fixed values of a reconstructed header.
constexpr byte INFR_CRYPTFLAGS = 3;
constexpr byte INFR_FLAGS2 = 0x20;
constexpr byte INFR_SOURCEINDEX = 1;
constexpr byte INFR_SERVICETYPE_RADIO = 1;
constexpr byte INFR_SERVICETYPE_TV = 0;
constexpr word INFR_SERVICEBITS = 0x0C00;  // the 2-bit number in bits 10-11 = 3
constexpr char INFR_SERVICENAME[] = "reconstructed INF";
static_assert(sizeof INFR_SERVICENAME <= INF_SERVICENAME_SIZE, "service name fits its field");

// Largest name EventNameLength can count; a broadcast text has no more bytes.
constexpr size_t INFR_NAME_MAX = 255;
static_assert(INFR_NAME_MAX <= INF_EVENTTEXT_SIZE, "a whole name fits the event text");
// Room for one converted text: 255 broadcast bytes give at most 3 bytes each.
constexpr size_t INFR_TEXT_WORK = 1024;

// ---------------------------------------------------------------- log line
// Appends formatted text to a fixed line; what does not fit is dropped.
static void LineAppend(char *line, size_t size, const char *fmt, unsigned value) {
  size_t used = strlen(line);
  if (used + 1 >= size) return;
  int n = snprintf(line + used, size - used, fmt, value);
  if (n < 0 || (size_t)n >= size - used) line[used] = '\0';  // no half entries
}

// ---------------------------------------------------------------- PMT
void AnalyzePMT(const byte *Unit, int32_t UnitLength, byte *Image) {
  if (Unit == nullptr || Image == nullptr || UnitLength <= 0) return;
  char *line = DebugStringThread;
  const size_t size = sizeof DebugStringThread;
  word pmtPid = GetLE16(Image + INF_PMTPID);
  snprintf(line, size, "  ...PMTPID=0x%4.4x", pmtPid);

  // Offsets from the unit start; end is where the section or the unit ends.
  size_t end = (size_t)UnitLength;
  size_t s = 0;
  if (pmtPid >= PID_FIRST_ELEMENTARY) s = 1 + (size_t)Unit[0];  // pointer field
  if (s + PMT_HEADER_SIZE > end || Unit[s] != TID_PMT) {
    WriteLog(line);
    return;
  }
  const byte *S = Unit + s;
  int sectionLength = PSI_SectionLength(S);
  if (s + PSI_SECTION_HEADER + sectionLength < end) end = s + PSI_SECTION_HEADER + sectionLength;

  word serviceId = GetBE16(S + PMT_PROGRAM_NUMBER);
  word pcrPid = GetBE16(S + PMT_PCR_PID) & PSI_PID_MASK;
  PutLE16(Image + INF_SERVICEID, serviceId);
  PutLE16(Image + INF_PCRPID, pcrPid);
  LineAppend(line, size, ", ServiceID=0x%4.4x", serviceId);
  LineAppend(line, size, ", PCRPID=0x%4.4x", pcrPid);

  int programInfoLength = GetBE16(S + PMT_PROGRAM_INFO_LENGTH) & PSI_LENGTH_MASK;
  int remaining = sectionLength - PMT_FIXED_BYTES - programInfoLength;
  size_t p = s + PMT_HEADER_SIZE + programInfoLength;
  while (remaining > 0 && p + PMT_ES_HEADER <= end) {
    const byte *e = Unit + p;
    byte type = e[PMT_ES_STREAM_TYPE];
    word pid = GetBE16(e + PMT_ES_PID) & PSI_PID_MASK;
    int esInfoLength = GetBE16(e + PMT_ES_INFO_LENGTH) & PSI_LENGTH_MASK;
    switch (type) {
      // ISO/IEC 13818-1 table 2-34 and common private types
      case 0x01: case 0x02: case 0x10: case 0x1A: case 0x1B: case 0xEA: case 0xEB:
        if (Image[INF_VIDEOSTREAMTYPE] == 0) {
          PutLE16(Image + INF_VIDEOPID, pid);
          Image[INF_VIDEOSTREAMTYPE] = type;
        }
        Image[INF_SERVICETYPE] = INFR_SERVICETYPE_TV;
        LineAppend(line, size, ", VideoStream=%x", Image[INF_VIDEOSTREAMTYPE]);
        LineAppend(line, size, ", VideoPID=%4.4x", GetLE16(Image + INF_VIDEOPID));
        break;
      case 0x03: case 0x04: case 0x06: case 0x0F: case 0x11: case 0x81: case 0x82:
        if (Image[INF_AUDIOSTREAMTYPE] == 0) {
          PutLE16(Image + INF_AUDIOPID, pid);
          Image[INF_AUDIOSTREAMTYPE] = type;
        }
        LineAppend(line, size, ", AudioStream=%x", Image[INF_AUDIOSTREAMTYPE]);
        LineAppend(line, size, ", AudioPID=%4.4x", GetLE16(Image + INF_AUDIOPID));
        break;
      default:
        break;
    }
    remaining -= esInfoLength + PMT_ES_HEADER;
    p += (size_t)esInfoLength + PMT_ES_HEADER;
  }
  WriteLog(line);
}

// ---------------------------------------------------------------- EIT
// Length of the longest prefix of the UTF-8 text (len bytes) that holds whole
// characters only and is at most limit bytes.
static size_t Utf8Prefix(const char *text, size_t len, size_t limit) {
  size_t used = 0;
  while (used < len) {
    uint8_t n = 1;
    isUTF8Char(text + used, &n);
    if (n < 1 || used + n > len) n = 1;
    if (used + n > limit) break;
    used += n;
  }
  return used;
}

// Converts the n broadcast bytes at src (and nothing behind them, whatever
// their selector) to UTF-8 in work (INFR_TEXT_WORK bytes); returns the
// converted byte length.
static size_t ConvertText(const byte *src, size_t n, char *work) {
  memset(work, 0, INFR_TEXT_WORK);
  if (n > INFR_NAME_MAX) n = INFR_NAME_MAX;
  StrToUTF8((const char *)src, n, work, INFR_TEXT_WORK, 9);
  return strlen(work);
}

// Logs "  ...event = '%s'" with control characters shown as blanks, so that a
// broadcast text cannot split or forge log lines.
static void LogEventText(const char *text) {
  // A long event text is cut at the end of the log line.
  if (snprintf(DebugStringThread, sizeof DebugStringThread, "  ...event = '%s'", text) < 0) return;
  for (char *c = DebugStringThread; *c; c++)
    if ((unsigned char)*c < 0x20) *c = ' ';
  WriteLog(DebugStringThread);
}

// Fills the event fields from one running event's short event descriptor
// (descLength bytes from its tag).
static void FillEvent(const byte *ev, const byte *desc, int descLength, byte *Image) {
  dword start = ((dword)GetBE16(ev + EV_START_MJD) << 16) |
                ((dword)BCD2BIN(ev[EV_START_HOUR]) << 8) | BCD2BIN(ev[EV_START_MINUTE]);
  byte durHour = BCD2BIN(ev[EV_DURATION_HOUR]);
  byte durMin = BCD2BIN(ev[EV_DURATION_MINUTE]);
  PutLE32(Image + INF_EVENTID, GetBE16(ev + EV_EVENT_ID));
  PutLE32(Image + INF_EVENTSTARTTIME, start);
  Image[INF_EVENTDURATIONHOUR] = durHour;
  Image[INF_EVENTDURATIONMIN] = durMin;
  PutLE32(Image + INF_EVENTENDTIME, AddTime(start, durHour * 60 + durMin));

  // Name and text lengths as the descriptor claims, clamped to its body.
  size_t end = descLength > 0 ? (size_t)descLength : 0;
  size_t nameAt = SED_NAME, nameLength = 0, textAt = end, textLength = 0;
  if (end >= nameAt) {
    nameLength = desc[SED_NAME_LENGTH];
    if (nameLength > end - nameAt) nameLength = end - nameAt;
    size_t tl = nameAt + nameLength;
    if (tl < end) {
      textAt = tl + 1;
      textLength = desc[tl];
      if (textLength > end - textAt) textLength = end - textAt;
    }
  }
  const byte *name = desc + (nameAt < end ? nameAt : end);
  const byte *text = desc + textAt;

  char nameUtf8[INFR_TEXT_WORK], textUtf8[INFR_TEXT_WORK];
  size_t n = ConvertText(name, nameLength, nameUtf8);
  size_t t = ConvertText(text, textLength, textUtf8);
  LogEventText(nameUtf8);
  LogEventText(textUtf8);
  n = Utf8Prefix(nameUtf8, n, INFR_NAME_MAX);
  t = Utf8Prefix(textUtf8, t, INF_EVENTTEXT_SIZE - n);
  memset(Image + INF_EVENTTEXT, 0, INF_EVENTTEXT_SIZE);
  memcpy(Image + INF_EVENTTEXT, nameUtf8, n);
  memcpy(Image + INF_EVENTTEXT + n, textUtf8, t);
  Image[INF_EVENTNAMELENGTH] = (byte)n;
}

int AnalyseEIT(const byte *Section, int32_t Length, word ServiceID, byte *Image) {
  if (Section == nullptr || Image == nullptr || Length < EIT_FIRST_EVENT) return 0;
  if (Section[0] != TID_EIT_PF_ACTUAL || GetBE16(Section + EIT_SERVICE_ID) != ServiceID) return 0;
  int sectionLength = PSI_SectionLength(Section);
  // Also a length below the fixed header (which a 16-bit difference would wrap).
  if (sectionLength - EIT_FIXED_BYTES < EIT_MIN_REMAINING) return 0;

  // Offsets from the table id: events end where the CRC begins, or earlier
  // where the data ends.
  size_t end = PSI_SECTION_HEADER + (size_t)sectionLength - PSI_CRC_SIZE;
  if (end > (size_t)Length) end = (size_t)Length;
  size_t ev = EIT_FIRST_EVENT;
  while (ev + EV_HEADER_SIZE <= end) {
    const byte *e = Section + ev;
    byte running = e[EV_STATUS_LOOP] >> EV_RUNNING_SHIFT;
    size_t loopLength = GetBE16(e + EV_STATUS_LOOP) & PSI_LENGTH_MASK;
    size_t d = ev + EV_HEADER_SIZE;
    size_t dEnd = (end - d < loopLength) ? end : d + loopLength;
    if (running == RUNNING_STATUS_RUNNING) {
      while (d + DESC_HEADER_SIZE <= dEnd) {
        byte tag = Section[d + DESC_TAG];
        size_t len = Section[d + DESC_LENGTH];
        if (dEnd - (d + DESC_HEADER_SIZE) < len) break;  // descriptor runs past its loop
        // The first one wins; recovered file names take the last, each as it always has.
        if (tag == DESC_SHORT_EVENT) {
          FillEvent(e, Section + d, (int)(DESC_HEADER_SIZE + len), Image);
          return 1;
        }
        d += DESC_HEADER_SIZE + len;
      }
    }
    ev = dEnd;
  }
  return 0;
}

// ---------------------------------------------------------------- the file
// PMT start pattern on the first six packet bytes: sync, no error with unit
// start, any PID, clear scrambling high bit and payload, pointer 0, table 2.
static const byte kPmtMask[6] = {0xFF, 0xC0, 0x00, 0xD0, 0xFF, 0xFF};
static const byte kPmtValue[6] = {0x47, 0x40, 0x00, 0x10, 0x00, 0x02};

static bool IsPmtStart(const byte *p) {
  for (int i = 0; i < 6; i++)
    if ((p[i] & kPmtMask[i]) != kPmtValue[i]) return false;
  return true;
}

static void LogLine(const char *fmt, int value) {
  snprintf(DebugStringThread, sizeof DebugStringThread, fmt, value);
  WriteLog(DebugStringThread);
}

static void PrepareImage(byte *Image) {
  memset(Image, 0, INF_SIZE);
  memcpy(Image + INF_HEADERMAGIC, INF_MAGIC, sizeof INF_MAGIC);
  PutLE16(Image + INF_HEADERVERSION, INF_VERSION_WRITTEN);
  Image[INF_CRYPTFLAGS] = INFR_CRYPTFLAGS;
  Image[INF_FLAGS2] = INFR_FLAGS2;
  Image[INF_SOURCEINDEX] = INFR_SOURCEINDEX;
  Image[INF_SERVICETYPE] = INFR_SERVICETYPE_RADIO;
  PutLE16(Image + INF_SERVICEBITS, INFR_SERVICEBITS);
  memcpy(Image + INF_SERVICENAME, INFR_SERVICENAME, sizeof INFR_SERVICENAME);
}

// Reads up to count units from the current position; returns the bytes read.
static size_t ReadUnits(FILE *f, byte *buf, int unitSize, int count) {
  return BoxFread(buf, 1, (size_t)unitSize * count, f);
}

// Feeds the EIT sections of one published unit (several may share it) to
// AnalyseEIT; 1 on the first success.
static int AnalyseEITUnit(const PSBufferSlot *unit, word serviceId, byte *Image) {
  const byte *p = unit->Data;
  int32_t left = unit->Length;
  while (left >= PSI_SECTION_HEADER && p[0] != TID_STUFFING) {
    int32_t secLen = PSI_SECTION_HEADER + PSI_SectionLength(p);
    if (AnalyseEIT(p, left < secLen ? left : secLen, serviceId, Image)) return 1;
    if (secLen >= left) break;
    p += secLen;
    left -= secLen;
  }
  return 0;
}

// Writes the header into a new file (never through a link standing in its place).
static int WriteImage(const char *RecPath, const byte *Image) {
  char boxInf[INFR_PATH_SIZE];
  int n = snprintf(boxInf, sizeof boxInf, "%s.inf", RecPath);
  if (n < 0 || (size_t)n >= sizeof boxInf) return 0;
  FILE *f = BoxFcreateNew(boxInf, "w", nullptr);
  if (f == nullptr) return 0;
  bool ok = BoxFwrite(Image, 1, INF_SIZE, f) == INF_SIZE;
  ok = (fclose(f) == 0) && ok;
  if (!ok) BoxUnlink(boxInf);  // a short .inf would pass for a usable one
  return ok ? 1 : 0;
}

// Set by FixInfFile when it fails for a reason that may pass by the next run.
static int RebuildMayRetry = 0;

int FixInfFileMayRetry(void) { return RebuildMayRetry; }

// The open recording and the one read buffer that the steps share.
struct InfScan {
  FILE *File;
  byte *Buffer;
  dword Offset;    // of the first packet start in every block
  int Unit;        // 188 or 192
  dword BlockSize;  // INFR_BLOCK_PACKETS units
};

// Whole packets in the first bytes of the buffer: at Offset + k * Unit.
static size_t PacketsIn(const InfScan *S, size_t bytes) {
  if (bytes < S->Offset + TS_PACKET_SIZE) return 0;
  return (bytes - S->Offset - TS_PACKET_SIZE) / S->Unit + 1;
}

static const byte *PacketAt(const InfScan *S, size_t k) {
  return S->Buffer + S->Offset + k * S->Unit;
}

// Sets up the assembler of one table; 0 after logging failure. Without its
// table buffers the header would lack what they carry, and passing that off
// as rebuilt would keep the next run from trying again.
static int StartTable(PSBuffer *Table, word Pid, const char *failure) {
  memset(Table, 0, sizeof *Table);
  if (PSBuffer_Init(Table, Pid, INFR_TABLE_SLOT)) return 1;
  WriteLog(failure);
  PSBuffer_Free(Table);
  return 0;
}

// PMT step, on the first block: the PMT's PID from the first packet that
// starts one, then the assembled PMT and the first PCR. 1 with the PMT's
// fields in Image and *StartPCR set (0 when no PCR came first), 0 after
// logging why not.
static int ReadPmtStep(InfScan *S, byte *Image, dword *StartPCR) {
  size_t got = ReadUnits(S->File, S->Buffer, S->Unit, INFR_BLOCK_PACKETS);
  if (got < S->BlockSize) {
    LogLine("  ...failed to read the first %d TS packets.", INFR_BLOCK_PACKETS);
    RebuildMayRetry = BoxFerror(S->File);
    return 0;
  }
  const size_t count = PacketsIn(S, got);
  word pmtPid = 0;
  bool found = false;
  for (size_t k = 0; k < count && !found; k++) {
    const byte *p = PacketAt(S, k);
    if (IsPmtStart(p)) {
      pmtPid = TS_PID(p);
      found = true;
    }
  }
  if (!found || pmtPid == PID_PAT) {
    WriteLog("  ...failed to locate a PMT packet.");
    return 0;
  }
  PutLE16(Image + INF_PMTPID, pmtPid);

  PSBuffer pmt;
  if (!StartTable(&pmt, pmtPid, "  ...failed to allocate the PMT buffer. The .inf is not written.")) {
    RebuildMayRetry = 1;
    return 0;
  }
  const PSBufferSlot *pmtUnit = nullptr;
  for (size_t k = 0; k < count && k < (size_t)INFR_BLOCK_PACKETS; k++) {
    const byte *p = PacketAt(S, k);
    if (p[0] != TS_SYNC_BYTE) continue;
    if (*StartPCR == 0) GetPCR(p, StartPCR);
    if (pmtUnit == nullptr && PSBuffer_ProcessTSPacket(&pmt, p, 0)) pmtUnit = pmt.Published;
    if (*StartPCR != 0 && pmtUnit != nullptr) break;
  }
  // A PMT that never completes leaves nothing to rebuild the header from.
  if (pmtUnit == nullptr) {
    WriteLog("  ...failed to locate a PMT packet.");
    PSBuffer_Free(&pmt);
    return 0;
  }
  AnalyzePMT(pmtUnit->Data, pmtUnit->Length, Image);
  PSBuffer_Free(&pmt);
  return 1;
}

// Event step, from the middle of the recording (Packets long): the running
// event of the EIT present/following table for the PMT's service. 1 whether
// or not an event was found, 0 after logging when the EIT buffer cannot be
// had or the recording cannot be read there (a header without its event).
static int ReadEventStep(InfScan *S, dword Packets, byte *Image) {
  PSBuffer eit;
  if (!StartTable(&eit, PID_EIT, "  ...failed to allocate the EIT buffer. The .inf is not written.")) {
    RebuildMayRetry = 1;
    return 0;
  }
  if (fseeko64(S->File, (off64_t)(Packets / 2) * S->Unit, SEEK_SET) == 0) {
    word serviceId = GetLE16(Image + INF_SERVICEID);
    bool done = false;
    for (int block = 0; block < INFR_MIDDLE_BLOCKS && !done; block++) {
      size_t n = ReadUnits(S->File, S->Buffer, S->Unit, INFR_BLOCK_PACKETS);
      if (n == 0) break;
      for (size_t k = 0, c = PacketsIn(S, n); k < c && !done; k++) {
        const byte *p = PacketAt(S, k);
        if (p[0] != TS_SYNC_BYTE) continue;
        if (PSBuffer_ProcessTSPacket(&eit, p, 0) && AnalyseEITUnit(eit.Published, serviceId, Image))
          done = true;
      }
      if (n < S->BlockSize) break;
    }
  }
  PSBuffer_Free(&eit);
  if (BoxFerror(S->File)) {
    WriteLog("  ...failed to read the middle of the .rec. The .inf is not written.");
    RebuildMayRetry = 1;
    return 0;
  }
  return 1;
}

// Duration step, on the last block, which closes the recording: the span from
// StartPCR to the last PCR of the block (120 minutes without either), and the
// recording's start counted back from its file time (0 without one). 0 after
// logging when the last block cannot be read.
static int ReadDurationStep(InfScan *S, dword Packets, dword StartPCR, dword FileTime,
                            byte *Image) {
  size_t got = 0;
  if (Packets >= (dword)INFR_BLOCK_PACKETS &&
      fseeko64(S->File, (off64_t)(Packets - INFR_BLOCK_PACKETS) * S->Unit, SEEK_SET) == 0)
    got = ReadUnits(S->File, S->Buffer, S->Unit, INFR_BLOCK_PACKETS);
  RebuildMayRetry = BoxFerror(S->File);
  fclose(S->File);
  S->File = nullptr;
  if (got < S->BlockSize) {
    LogLine("  ...failed to read the last %d TS packets.", INFR_BLOCK_PACKETS);
    return 0;
  }
  // The last PCR of the window, so that the duration reaches the end.
  dword endPCR = 0;
  for (size_t k = 0, n = PacketsIn(S, got); k < n; k++) {
    dword pcr;
    if (GetPCR(PacketAt(S, k), &pcr)) endPCR = pcr;
  }

  int durMin, durSec;
  if (StartPCR != 0 && endPCR != 0) {
    dword D = DeltaPCR(StartPCR, endPCR);
    durMin = (int)(D / 60000);
    durSec = (int)((D / 1000) % 60);
    snprintf(DebugStringThread, sizeof DebugStringThread, "  ...duration = %2.2d' %2.2d\"",
             durMin, durSec);
    WriteLog(DebugStringThread);
  } else {
    WriteLog("  ...duration calculation failed (missing PCR). Using 120 minutes.");
    durMin = INFR_DEFAULT_MINUTES;
    durSec = 0;
  }
  PutLE16(Image + INF_DURATIONMIN, (word)durMin);
  PutLE16(Image + INF_DURATIONSEC, (word)durSec);
  // Without a file time there is no start to count back from.
  PutLE32(Image + INF_STARTTIME, FileTime != 0 ? AddTime(FileTime, -durMin) : 0);
  return 1;
}

int FixInfFile(const char *RecPath) {
  RebuildMayRetry = 0;
  if (RecPath == nullptr || RecPath[0] == '\0') return 0;
  snprintf(DebugStringThread, sizeof DebugStringThread, "Missing INF '%s'", RecPath);
  WriteLog(DebugStringThread);

  byte Image[INF_SIZE];
  PrepareImage(Image);

  dword fileTime = HDD_GetFileTimeByFileName(RecPath);
  if (fileTime != 0) fileTime = Unix2TFTime(fileTime);

  InfScan S;
  memset(&S, 0, sizeof S);
  S.File = BoxFopen(RecPath, "rb");
  if (S.File == nullptr) {
    WriteLog("  ...failed to open the .rec");
    RebuildMayRetry = 1;
    return 0;
  }
  const bool is192 = is192ByteTS(RecPath, &S.Offset);
  S.Unit = is192 ? TS_M2TS_SIZE : TS_PACKET_SIZE;
  S.BlockSize = (dword)INFR_BLOCK_PACKETS * S.Unit;
  S.Buffer = (byte *)TAP_MemAlloc(S.BlockSize);
  if (S.Buffer == nullptr) {
    LogLine("  ...failed to allocate a buffer for %d bytes.", (int)S.BlockSize);
    fclose(S.File);
    RebuildMayRetry = 1;
    return 0;
  }

  int result = 0;
  dword startPCR = 0, packets;
  if (!ReadPmtStep(&S, Image, &startPCR)) goto giveUp;
  packets = GetNrOfTSPackets(RecPath, is192);
  if (!ReadEventStep(&S, packets, Image)) goto giveUp;
  if (!ReadDurationStep(&S, packets, startPCR, fileTime, Image)) goto giveUp;
  if (!WriteImage(RecPath, Image)) {
    WriteLog("  ...failed to write the reconstructed inf");
    RebuildMayRetry = 1;
    goto giveUp;
  }
  WriteLog("  ...successfully recreated the .inf");
  RebuildMayRetry = 0;
  result = 1;

giveUp:
  if (S.File != nullptr) fclose(S.File);
  TAP_MemFree(S.Buffer);
  return result;
}
