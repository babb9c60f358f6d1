// HD nav generator: scans H.264 video PES packets for NAL unit headers and
// writes one 64-byte record per access unit, anchored at its first SEI NAL
// unit, with the distances to the latest SPS and to the PPS its slices use.
#include <stdint.h>
#include <string.h>

#include "app/TSTools.h"
#include "nav/MvtSubs.h"
#include "nav/Mvt_FrameCounter.h"
#include "nav/NavFormat.h"
#include "nav/NavJob.h"

// nal_unit_type values, ITU-T H.264 7.4.1 table 7-1.
enum : byte {
  NAL_SLICE = 1,
  NAL_IDR_SLICE = 5,
  NAL_SEI = 6,
  NAL_SPS = 7,
  NAL_PPS = 8,
  NAL_AUD = 9,
  NAL_FILLER = 12,
};
constexpr byte NAL_TYPE_MASK = 0x1F;
// slice_type, ITU-T H.264 7.4.3 table 7-6; the values from 5 on say the same
// with every slice of the picture alike. SP and SI slices are not counted.
enum : byte { SLICE_P = 0, SLICE_B = 1, SLICE_I = 2 };
enum : byte { SLICE_P_ALL = 5, SLICE_B_ALL = 6, SLICE_I_ALL = 7 };
// First byte after 00 00 01 that is a PES stream id rather than a NAL header
// (forbidden_zero_bit set), ISO/IEC 13818-1 2.4.3.7.
constexpr byte SC_PES_FIRST = 0x80;
// AUState values: what came after the latest access unit delimiter.
enum : byte { AU_NONE = 0, AU_SPS = 1, AU_REFERENCE = 2, AU_OTHER = 3 };
constexpr int PPS_TABLE_SIZE = 10;       // PPS ids kept
constexpr word PPS_SIZE_UNKNOWN = 8;

struct PPSEntry {
  uint64_t Pos;  // latest PPS NAL unit with this id; 0 none
  word Size;     // its length, 0 until measured
};

static dword CurPTS;
static uint64_t AUStartPos;
static uint64_t SPSPos;
static uint64_t SPSLength;
static PPSEntry PPSTable[PPS_TABLE_SIZE];
static byte LastPPSId;
static byte SlicePPSId;
static dword PPSSeenPTS;
static dword FirstSEIPTS;
static int64_t MaxPlayTime;
static byte AUState;
static int LastAccepted;
static byte BitPos;
static byte Rec[HDNAV_SIZE];

static void HDReset(void) {
  CurPTS = 0;
  AUStartPos = SPSPos = SPSLength = 0;
  memset(PPSTable, 0, sizeof PPSTable);
  LastPPSId = SlicePPSId = 0;
  PPSSeenPTS = FirstSEIPTS = 0;
  MaxPlayTime = 0;
  AUState = AU_NONE;
  LastAccepted = 0;
  BitPos = 31;
  memset(Rec, 0, sizeof Rec);
}

// The table entry for a PPS id, or an empty one for ids the table does not keep.
static const PPSEntry *PPSFor(byte id) {
  static const PPSEntry kEmpty = {0, 0};
  return id < PPS_TABLE_SIZE ? &PPSTable[id] : &kEmpty;
}

static void OnSEI(uint64_t p) {
  if (AUStartPos) return;  // only the first SEI anchors the access unit
  AUStartPos = p;
  if (FirstSEIPTS == 0) FirstSEIPTS = CurPTS;
  PutLE32(Rec + HDNAV_AUPOSHIGH, (dword)(p >> 32));
  PutLE32(Rec + HDNAV_AUPOSLOW, (dword)p);
  Rec[HDNAV_RECORDTAG] = HDNAV_TAG;
  PutLE32(Rec + HDNAV_PTS, CurPTS);
  // Widened before subtracting: pictures presented before the first SEI's PTS
  // give a negative time, which never raises the play time.
  int64_t t = ((int64_t)CurPTS - (int64_t)FirstSEIPTS) / (int64_t)NAV_PTS_TICKS_PER_MS;
  if (t > MaxPlayTime) MaxPlayTime = t;
  PutLE64(Rec + HDNAV_TIMEMS, (uint64_t)MaxPlayTime);
  PutLE32(Rec + HDNAV_SPSDISTANCE, (dword)(p - SPSPos));
  PutLE32(Rec + HDNAV_SPSSIZE, (dword)SPSLength);
  PutLE32(Rec + HDNAV_ZERO, 0);
}

static void OnSlice(const byte *w, byte refIdc) {
  BitPos = 31;
  dword firstMb = get_ue_golomb32(w, &BitPos);
  dword sliceType = get_ue_golomb32(w, &BitPos);
  SlicePPSId = (byte)get_ue_golomb32(w, &BitPos);
  byte st = (byte)sliceType;

  if (AUState == AU_OTHER && refIdc) AUState = AU_REFERENCE;
  // A picture may be sent as several slices; only its first slice
  // (first_mb_in_slice 0) stands for the picture in the frame counter.
  if (firstMb == 0 && PPSSeenPTS) {
    switch (st) {
      case SLICE_P: case SLICE_P_ALL: LastAccepted = FrameCounter_AddFrame(FRAME_P, CurPTS); break;
      case SLICE_B: case SLICE_B_ALL: LastAccepted = FrameCounter_AddFrame(FRAME_B, CurPTS); break;
      case SLICE_I: case SLICE_I_ALL: LastAccepted = FrameCounter_AddFrame(FRAME_I, CurPTS); break;
      default: break;
    }
    Rec[HDNAV_FRAMECOUNTER] = FrameCounter_GetActiveCounter();
    if (LastAccepted) {
      FrameCounter_IncrementCounter();
      if (st == SLICE_I || st == SLICE_I_ALL) FrameCounter_IncrementHDCounter();
    }
  }
  const PPSEntry *e = PPSFor(SlicePPSId);
  PutLE24(Rec + HDNAV_PPSDISTANCE, (dword)AUStartPos - (dword)e->Pos);
  PutLE16(Rec + HDNAV_PPSSIZE, e->Size ? e->Size : PPS_SIZE_UNKNOWN);
  Rec[HDNAV_FRAMETYPE] = AUState;
}

static void OnAUEnd(uint64_t p) {
  if (AUStartPos && SPSPos) {
    PutLE32(Rec + HDNAV_AUSIZE, (dword)(p - AUStartPos));
    if (LastAccepted) NavWriteRecord(Rec, HDNAV_SIZE);
    memset(Rec, 0, sizeof Rec);
  }
  AUStartPos = 0;
  AUState = AU_OTHER;
}

static void HDScanUnit(const PSBufferSlot *Unit) {
  const byte *Data = Unit->Data;
  const int32_t Length = Unit->Length;
  for (int32_t i = NavFindStartCode(Data, Length, 0); i >= 0;
       i = NavFindStartCode(Data, Length, i + 4)) {
    const uint64_t p = PSBuffer_PosAt(Unit, i);
    // The latest SPS and PPS end where the next start code begins.
    if (SPSPos && SPSLength == 0) SPSLength = p - SPSPos;
    if (LastPPSId < PPS_TABLE_SIZE) {
      PPSEntry &e = PPSTable[LastPPSId];
      if (e.Pos && e.Size == 0) e.Size = (word)((word)p - (word)e.Pos);
    }

    const byte b = Data[i + 3];
    if (b >= SC_PES_FIRST) {
      NavTakePesPts(Data, Length, i, &CurPTS);
      continue;
    }
    if (CurPTS == 0) continue;

    const byte type = b & NAL_TYPE_MASK;
    const byte refIdc = (b >> 5) & 3;
    byte w[4];  // the Exp-Golomb window: the four bytes after the NAL header
    NavCopyWindow(Data, Length, i + 4, w, 4);
    switch (type) {
      case NAL_SPS:
        SPSPos = p;
        SPSLength = 0;
        AUState = AU_SPS;
        break;
      case NAL_PPS: {
        BitPos = 31;
        LastPPSId = (byte)get_ue_golomb32(w, &BitPos);
        if (LastPPSId < PPS_TABLE_SIZE) PPSTable[LastPPSId] = {p, 0};
        PPSSeenPTS = CurPTS;
        break;
      }
      case NAL_SEI: OnSEI(p); break;
      case NAL_SLICE:
      case NAL_IDR_SLICE: OnSlice(w, refIdc); break;
      case NAL_AUD:
      case NAL_FILLER: OnAUEnd(p); break;
      default: break;
    }
  }
}

const NavGenerator kHDGenerator = {1, "  ...generating HD NAV", HDReset, HDScanUnit};

int GenerateHDNAV(const char *RecPath, bool Is192) {
  return RunNavJob(RecPath, Is192, &kHDGenerator);
}
