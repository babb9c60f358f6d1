// HD nav generator on synthetic H.264 recordings whose byte layout is known
// exactly: access units with delimiters, SPS/PPS/SEI, several slices per
// picture, filler NAL units, SP slices and PPS ids beyond the table.
#include <gtest/gtest.h>

#include "nav/MvtSubs.h"
#include "tests/nav/navtest.h"

namespace {

using tsw::Bytes;

constexpr uint16_t kVideoPid = 0x0300;
constexpr uint64_t kPts90Base = 1800000;  // 20 s
constexpr uint64_t kFrame90 = 3600;       // 25 fps: 40 ms
const char *const kRec = "/mnt/hd/DataFiles/Serie.rec";
const char *const kNav = "/mnt/hd/DataFiles/Serie.rec.nav";

void Append(Bytes &a, const Bytes &b) { a.insert(a.end(), b.begin(), b.end()); }

// A slice NAL unit with an explicit nal_ref_idc.
Bytes Slice(uint8_t nalType, uint8_t refIdc, uint32_t firstMb, uint32_t sliceType,
            uint32_t ppsId, size_t n) {
  Bytes s = tsw::H264Slice(nalType, firstMb, sliceType, ppsId, n);
  s[4] = (uint8_t)((refIdc & 3) << 5 | (nalType & 0x1F));
  return s;
}

// One NAL unit of an access unit, by kind.
enum Kind { AUD, SPS, PPS0, PPS12, SEI, SLICE_I, SLICE_P, SLICE_P12, SLICE_B, SLICE_SP, FILLER };
struct Nal {
  Kind kind;
  uint32_t firstMb = 0;
};
struct AU {
  int display;  // PTS = base + display * frame
  std::vector<Nal> nals;
};

struct Built {
  tsw::Writer w;
  // Per access unit: file position of the 00 00 01 of each of its NAL units.
  std::vector<std::vector<uint64_t>> pos;
  std::vector<uint32_t> pts45;
  explicit Built(int unit) : w(unit) {}
};

Bytes NalBytes(const Nal &n) {
  switch (n.kind) {
    case AUD: return tsw::H264Aud(0);
    case SPS: return tsw::H264Sps(0);
    case PPS0: return tsw::H264Pps(0, 0);
    case PPS12: return tsw::H264Pps(12, 0);
    case SEI: return tsw::H264Sei(40);
    case SLICE_I: return Slice(5, 3, n.firstMb, 7, 0, 700);
    case SLICE_P: return Slice(1, 2, n.firstMb, 5, 0, 500);
    case SLICE_P12: return Slice(1, 2, n.firstMb, 5, 12, 500);
    case SLICE_B: return Slice(1, 0, n.firstMb, 6, 0, 300);
    case SLICE_SP: return Slice(1, 2, n.firstMb, 3, 0, 300);
    case FILLER: return tsw::H264Nal(12, 0, Bytes(30, 0xFF));
  }
  return {};
}

void Build(Built &b, const std::vector<AU> &aus) {
  for (const AU &au : aus) {
    Bytes es;
    std::vector<size_t> at;
    for (const Nal &n : au.nals) {
      at.push_back(es.size() + 1);  // the 00 00 01 after the leading zero
      Append(es, NalBytes(n));
    }
    uint64_t pts90 = kPts90Base + (uint64_t)(au.display + 10) * kFrame90;
    auto lay = b.w.Pes(kVideoPid, tsw::PesHeader(0xE0, (int64_t)pts90, -1, es.size(), 0), es,
                       (int64_t)(kPts90Base + b.pts45.size() * kFrame90));
    std::vector<uint64_t> p;
    for (size_t a : at) p.push_back(lay.bytePos[lay.headerSize + a]);
    b.pos.push_back(p);
    b.pts45.push_back(Pts45(pts90));
  }
  b.w.Pes(kVideoPid, tsw::PesHeader(0xE0, -1, -1, 0, 0), tsw::H264Sei(20));
  // Null packets up to the hundred units the packet-size test samples.
  while (b.w.PacketCount() < 110) b.w.NullPacket();
}

class HDNav : public NavBoxTest, public ::testing::WithParamInterface<int> {
 protected:
  std::vector<HDRec> Run(Built &b) {
    EXPECT_TRUE(b.w.Save(box.Host(kRec)));
    EXPECT_TRUE(box.WriteFile(std::string(kRec) + ".inf", MakeInf(kVideoPid, 0x1B)));
    RunJob(kRec);
    EXPECT_EQ(1, ThreadCommMvt.IsHD);
    EXPECT_EQ(GetParam() == 192 ? 1 : 0, ThreadCommMvt.Is192);
    return ParseHD(box.ReadFile(kNav));
  }
};

// Eight access units worked out by hand. Index [a][n] is NAL n of unit a.
TEST_P(HDNav, AccessUnitRecordsAreExact) {
  const std::vector<AU> aus = {
      // 0: I picture in four slices, a second SEI that must not move the anchor
      {0, {{AUD}, {SPS}, {PPS0}, {SEI}, {SEI}, {SLICE_I, 0}, {SLICE_I, 30}, {SLICE_I, 60}, {SLICE_I, 90}}},
      // 1: P picture in four slices
      {3, {{AUD}, {SEI}, {SLICE_P, 0}, {SLICE_P, 30}, {SLICE_P, 60}, {SLICE_P, 90}}},
      // 2: B picture presented before the first SEI's PTS
      {-1, {{AUD}, {SEI}, {SLICE_B, 0}}},
      // 3: B picture
      {2, {{AUD}, {SEI}, {SLICE_B, 0}}},
      // 4: P picture closed by a filler NAL unit
      {6, {{AUD}, {SEI}, {SLICE_P, 0}, {FILLER}}},
      // 5: SP picture; its delimiter finds no open access unit
      {4, {{AUD}, {SEI}, {SLICE_SP, 0}}},
      // 6: P picture whose PPS id (12) the table does not keep
      {7, {{AUD}, {PPS12}, {SEI}, {SLICE_P12, 0}}},
      // 7: I picture with a new SPS and PPS, in two slices
      {9, {{AUD}, {SPS}, {PPS0}, {SEI}, {SLICE_I, 0}, {SLICE_I, 60}}},
      // 8: closes unit 7
      {10, {{AUD}, {SEI}, {SLICE_P, 0}}},
  };
  Built b(GetParam());
  Build(b, aus);
  std::vector<HDRec> got = Run(b);

  const auto &P = b.pos;
  // (unit, FrameType, FrameCounter, TimeMs, end position, SPS unit/nal, PPS unit/nal)
  struct Row {
    int au, sei, type, fc;
    uint64_t timeMs;
    int endAu, endNal;   // the NAL that closes the unit
    int spsAu, spsNal;   // latest SPS, and the NAL after it
    int ppsAu, ppsNal;   // PPS used (-1: unknown), the NAL after it
  };
  const Row rows[] = {
      {0, 3, 1, 0, 0, 1, 0, 0, 1, 0, 2},
      {1, 1, 2, 1, 120, 2, 0, 0, 1, 0, 2},
      {2, 1, 3, 2, 120, 3, 0, 0, 1, 0, 2},
      {3, 1, 3, 3, 120, 4, 0, 0, 1, 0, 2},
      {4, 1, 2, 4, 240, 4, 3, 0, 1, 0, 2},
      {5, 1, 2, 5, 240, 6, 0, 0, 1, 0, 2},
      {6, 2, 2, 6, 280, 7, 0, 0, 1, -1, 0},
      {7, 3, 1, 7, 360, 8, 0, 7, 1, 7, 2},
  };
  ASSERT_EQ(std::size(rows), got.size());
  EXPECT_EQ(std::size(rows), ThreadCommMvt.NavRecords);
  for (size_t k = 0; k < std::size(rows); k++) {
    const Row &r = rows[k];
    SCOPED_TRACE(k);
    const HDRec &g = got[k];
    uint64_t sei = P[r.au][r.sei];
    EXPECT_EQ(0x30u, g.tag);
    EXPECT_EQ(sei, g.auPos);
    EXPECT_EQ(b.pts45[r.au], g.pts);
    EXPECT_EQ((uint32_t)r.type, g.frameType);
    EXPECT_EQ((uint32_t)r.fc, g.frameCounter);
    EXPECT_EQ(r.timeMs, g.timeMs);
    EXPECT_EQ((uint32_t)(P[r.endAu][r.endNal] - sei), g.auSize);
    uint64_t sps = P[r.spsAu][r.spsNal];
    EXPECT_EQ((uint32_t)(sei - sps), g.spsDistance);
    EXPECT_EQ((uint32_t)(P[r.spsAu][r.spsNal + 1] - sps), g.spsSize);
    if (r.ppsAu >= 0) {
      uint64_t pps = P[r.ppsAu][r.ppsNal];
      EXPECT_EQ((uint32_t)(sei - pps) & 0xFFFFFF, g.ppsDistance);
      EXPECT_EQ((uint32_t)(P[r.ppsAu][r.ppsNal + 1] - pps), g.ppsSize);
    } else {
      EXPECT_EQ((uint32_t)sei & 0xFFFFFF, g.ppsDistance);  // no PPS entry: measured from 0
      EXPECT_EQ(8u, g.ppsSize);
    }
    EXPECT_TRUE(g.zeroTail);
  }
  EXPECT_NE(std::string::npos, ReadLog(box).find("  ...HD nav successfully created (8 records)."));
}

// NAL units before the first PES header with a PTS are ignored, and nothing
// is written before the first SPS.
TEST_P(HDNav, NothingBeforeThePTSAndTheSPS) {
  Built b(GetParam());
  // A PES without PTS carrying a whole access unit.
  Bytes es;
  for (Kind k : {AUD, SPS, PPS0, SEI}) Append(es, NalBytes({k}));
  Append(es, NalBytes({SLICE_I, 0}));
  b.w.Pes(kVideoPid, tsw::PesHeader(0xE0, -1, -1, 0, 0), es, 900000);
  Build(b, {{0, {{AUD}, {SEI}, {SLICE_P, 0}}},  // no SPS yet: never written
            {1, {{AUD}, {SPS}, {PPS0}, {SEI}, {SLICE_I, 0}}},
            {2, {{AUD}, {SEI}, {SLICE_P, 0}}},
            {3, {{AUD}, {SEI}, {SLICE_P, 0}}}});
  std::vector<HDRec> got = Run(b);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(b.pos[1][3], got[0].auPos);
  EXPECT_EQ(1u, got[0].frameType);
  // The play time counts from the first SEI after a PTS (unit 0), written or not.
  EXPECT_EQ(40u, got[0].timeMs);
  EXPECT_EQ(b.pos[2][1], got[1].auPos);
}

INSTANTIATE_TEST_SUITE_P(Units, HDNav, ::testing::Values(188, 192),
                         [](const ::testing::TestParamInfo<int> &i) {
                           return "unit" + std::to_string(i.param);
                         });

}  // namespace
