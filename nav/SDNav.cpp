// SD nav generator: scans MPEG-2 video PES packets for sequence headers, PES
// headers and picture start codes and writes one 32-byte record per picture
// that the GOP frame counter accepts, each measured up to the next picture or
// sequence header.
#include <stdint.h>
#include <string.h>

#include "app/TSTools.h"
#include "nav/MvtSubs.h"
#include "nav/Mvt_FrameCounter.h"
#include "nav/NavFormat.h"
#include "nav/NavJob.h"

// Start code values, ISO/IEC 13818-2 6.2.1 table 6-1 (PES stream ids:
// ISO/IEC 13818-1 2.4.3.7 table 2-22).
constexpr byte SC_PICTURE = 0x00;
constexpr byte SC_SEQUENCE_HEADER = 0xB3;
constexpr byte SC_VIDEO_STREAM_FIRST = 0xE0;
constexpr byte SC_VIDEO_STREAM_LAST = 0xEF;
// picture_coding_type, ISO/IEC 13818-2 6.3.9 table 6-12.
constexpr int PCT_I = 1;
constexpr int PCT_B = 3;

static uint64_t SeqHdrPos;    // latest sequence header start code; 0 none yet
static uint64_t PicPos;       // latest valid picture start code
static uint64_t PicSeqOffset; // PicPos - SeqHdrPos at that picture
static dword CurPTS;          // PTS of the latest PES header that had one
static dword MaxPlayTime;     // largest play time so far (45 kHz)
static int TemporalRef;       // temporal reference of the latest picture header
static int LastAccepted;      // frame counter's verdict on the pending picture
static byte Rec[SDNAV_SIZE];  // record of the latest picture, written at the next

static void SDReset(void) {
  SeqHdrPos = PicPos = PicSeqOffset = 0;
  CurPTS = MaxPlayTime = 0;
  TemporalRef = 0;
  LastAccepted = 0;
  memset(Rec, 0, sizeof Rec);
}

static void OnSequenceHeader(uint64_t pos) {
  SeqHdrPos = pos;
  if (GetLE24(Rec + SDNAV_SEQHDROFFSET) != 0 && GetLE32(Rec + SDNAV_PICSIZE) == 0)
    PutLE32(Rec + SDNAV_PICSIZE, (dword)SeqHdrPos - GetLE32(Rec + SDNAV_PICPOSLOW));
}

static void OnPicture(const byte *Data, int32_t i, uint64_t pos) {
  if (SeqHdrPos == 0) return;
  TemporalRef = Data[i + 4] * 4 + (Data[i + 5] >> 6);
  int pct = (Data[i + 5] >> 3) & 7;
  // Coding types other than I, P and B (MPEG-1 D pictures, reserved values)
  // only turn up in damaged data; they are passed over so that they cannot
  // swallow the record of the picture before them.
  if (pct < PCT_I || pct > PCT_B) return;

  PicPos = pos;
  PicSeqOffset = PicPos - SeqHdrPos;
  if (LastAccepted && Rec[SDNAV_RECORDTAG]) {
    if (GetLE32(Rec + SDNAV_PICSIZE) == 0)
      PutLE32(Rec + SDNAV_PICSIZE, (dword)PicPos - GetLE32(Rec + SDNAV_PICPOSLOW));
    NavWriteRecord(Rec, SDNAV_SIZE);
  }
  LastAccepted = FrameCounter_AddFrame(pct, CurPTS + (dword)TemporalRef);
  if (pct == PCT_I) PutLE16(Rec + SDNAV_IFRAMESEQOFFSET, (dword)PicSeqOffset);

  PutLE24(Rec + SDNAV_SEQHDROFFSET, (dword)PicSeqOffset);
  Rec[SDNAV_FRAMETYPE] = (byte)pct;
  Rec[SDNAV_RECORDTAG] = SDNAV_TAG;
  Rec[SDNAV_FRAMECOUNTER] = FrameCounter_GetActiveCounter();
  // Signed: the leading B pictures of an open GOP are presented before the
  // first PTS and count as play time 0, not as a wrapped 26-hour value.
  int32_t played = (int32_t)(CurPTS - ThreadCommMvt.FirstPTS);
  if (played > 0 && (dword)played > MaxPlayTime) MaxPlayTime = (dword)played;
  PutLE32(Rec + SDNAV_TIMEMS, MaxPlayTime / NAV_PTS_TICKS_PER_MS);
  PutLE32(Rec + SDNAV_PICPOSHIGH, (dword)(PicPos >> 32));
  PutLE32(Rec + SDNAV_PICPOSLOW, (dword)PicPos);
  PutLE32(Rec + SDNAV_PTS, CurPTS);
  PutLE32(Rec + SDNAV_PICSIZE, 0);
  PutLE32(Rec + SDNAV_ZERO, 0);
  if (LastAccepted) FrameCounter_IncrementCounter();
}

static void SDScanUnit(const PSBufferSlot *Unit) {
  const byte *Data = Unit->Data;
  const int32_t Length = Unit->Length;
  for (int32_t i = NavFindStartCode(Data, Length, 0); i >= 0;
       i = NavFindStartCode(Data, Length, i + 4)) {
    byte v = Data[i + 3];
    if (v == SC_PICTURE)
      OnPicture(Data, i, PSBuffer_PosAt(Unit, i));
    else if (v == SC_SEQUENCE_HEADER)
      OnSequenceHeader(PSBuffer_PosAt(Unit, i));
    else if (v >= SC_VIDEO_STREAM_FIRST && v <= SC_VIDEO_STREAM_LAST)
      NavTakePesPts(Data, Length, i, &CurPTS);
  }
}

const NavGenerator kSDGenerator = {0, "  ...calculating SD NAV", SDReset, SDScanUnit};

int GenerateSDNAV(const char *RecPath, bool Is192) {
  return RunNavJob(RecPath, Is192, &kSDGenerator);
}
