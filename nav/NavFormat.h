// Layouts of the two nav file formats: flat sequences of fixed-size records,
// one per picture (SD, MPEG-2) or access unit (HD, H.264), without a header.
// All multi-byte fields are little-endian (GetLE*/PutLE* of lib/bytes).
#pragma once

#include <stdint.h>
#include <string.h>

#include "lib/bytes/bytes.h"
#include "platform/tap.h"

// ---------------------------------------------------------------- SD record
// OFFSET SIZE CONTENT
//      0    3 SeqHdrOffset    picture start - latest sequence header (low 24 bits)
//      3    1 FrameType       1 = I, 2 = P, 3 = B
//      4    1 RecordTag       0x20
//      5    1 FrameCounter    GOP frame counter at this picture
//      6    2 IFrameSeqOffset low 16 bits of SeqHdrOffset of the latest I picture
//      8    4 PicPosHigh      picture start code position, high 32 bits
//     12    4 PicPosLow       picture start code position, low 32 bits
//     16    4 PTS             PTS of the PES packet carrying the picture (45 kHz)
//     20    4 PicSize         bytes to the next picture or sequence header
//     24    4 TimeMs          play time in ms, never decreasing
//     28    4 (zero)
constexpr int SDNAV_SIZE = 32;
constexpr int SDNAV_SEQHDROFFSET = 0;
constexpr int SDNAV_FRAMETYPE = 3;
constexpr int SDNAV_RECORDTAG = 4;
constexpr int SDNAV_FRAMECOUNTER = 5;
constexpr int SDNAV_IFRAMESEQOFFSET = 6;
constexpr int SDNAV_PICPOSHIGH = 8;
constexpr int SDNAV_PICPOSLOW = 12;
constexpr int SDNAV_PTS = 16;
constexpr int SDNAV_PICSIZE = 20;
constexpr int SDNAV_TIMEMS = 24;
constexpr int SDNAV_ZERO = 28;
static_assert(SDNAV_ZERO + 4 == SDNAV_SIZE, "SD nav record is 32 bytes");
constexpr byte SDNAV_TAG = 0x20;

// ---------------------------------------------------------------- HD record
// OFFSET SIZE CONTENT
//      0    3 PPSDistance     first SEI - PPS its slices refer to (low 24 bits)
//      3    1 FrameType       1 = SPS after the delimiter, 2 = reference slice, 3 = other
//      4    1 RecordTag       0x30
//      5    1 FrameCounter    GOP frame counter of the access unit's picture
//      6    2 PPSSize         size of that PPS NAL unit, 8 when unknown
//      8    4 AUPosHigh       first SEI NAL unit position, high 32 bits
//     12    4 AUPosLow        first SEI NAL unit position, low 32 bits
//     16    4 PTS             PTS at that SEI (45 kHz)
//     20    4 AUSize          bytes from the SEI to the next delimiter or filler
//     24    8 TimeMs          play time in ms, never decreasing
//     32    4 SPSDistance     first SEI - latest SPS (low 32 bits)
//     36    4 SPSSize         size of the latest SPS NAL unit
//     40   24 (zero)
constexpr int HDNAV_SIZE = 64;
constexpr int HDNAV_PPSDISTANCE = 0;
constexpr int HDNAV_FRAMETYPE = 3;
constexpr int HDNAV_RECORDTAG = 4;
constexpr int HDNAV_FRAMECOUNTER = 5;
constexpr int HDNAV_PPSSIZE = 6;
constexpr int HDNAV_AUPOSHIGH = 8;
constexpr int HDNAV_AUPOSLOW = 12;
constexpr int HDNAV_PTS = 16;
constexpr int HDNAV_AUSIZE = 20;
constexpr int HDNAV_TIMEMS = 24;
constexpr int HDNAV_SPSDISTANCE = 32;
constexpr int HDNAV_SPSSIZE = 36;
constexpr int HDNAV_ZERO = 40;
static_assert(HDNAV_ZERO + 24 == HDNAV_SIZE, "HD nav record is 64 bytes");
constexpr byte HDNAV_TAG = 0x30;
