// SD nav generator on synthetic MPEG-2 recordings whose byte layout is known
// exactly: every field of every record is checked against the layout.
#include <gtest/gtest.h>

#include "nav/MvtSubs.h"
#include "tests/nav/navtest.h"

namespace {

using tsw::Bytes;

constexpr uint16_t kVideoPid = 0x0200;
constexpr uint64_t kPts90Base = 900000;  // 10 s
constexpr uint64_t kFrame90 = 3600;      // 25 fps
const char *const kRec = "/mnt/hd/DataFiles/Film.rec";
const char *const kNav = "/mnt/hd/DataFiles/Film.rec.nav";

struct Pic {
  int type;      // 1 I, 2 P, 3 B
  int tr;        // temporal reference
  int display;   // display index: PTS = base + display * frame
  bool seq;      // a sequence header and GOP header precede the picture
  size_t bytes;  // slice bytes
  size_t pre;    // user-data bytes between the headers and the picture (0: none)
};

struct Built {
  tsw::Writer w;
  std::vector<uint64_t> picPos, seqPos;  // per picture: its start code, latest sequence header
  std::vector<uint32_t> pts45;
  explicit Built(int unit) : w(unit) {}
};

void Append(Bytes &a, const Bytes &b) { a.insert(a.end(), b.begin(), b.end()); }

// One PES per picture with a PCR in its first packet; an audio PES first
// (stream id 0xC0, which the video PID search must pass over) and two closing
// PES packets without a picture, so that the last listed picture's PES is
// published.
void Build(Built &b, const std::vector<Pic> &pics) {
  b.w.Pes(0x0201, tsw::PesHeader(0xC0, kPts90Base, -1, 100, -1), Bytes(100, 0x55));
  uint64_t seq = 0;
  for (const Pic &p : pics) {
    Bytes es;
    if (p.seq) {
      Append(es, tsw::Mpeg2SequenceHeader());
      Append(es, tsw::Mpeg2GopHeader(false));
    }
    if (p.pre) Append(es, tsw::Mpeg2Slice(p.pre - 4, 0xB2));  // user data start code
    size_t picAt = es.size();
    Append(es, tsw::Mpeg2PictureHeader(p.tr, p.type));
    Append(es, tsw::Mpeg2Slice(p.bytes));
    uint64_t pts90 = kPts90Base + (uint64_t)p.display * kFrame90;
    auto lay = b.w.Pes(kVideoPid, tsw::PesHeader(0xE0, (int64_t)pts90, -1, es.size(), 0), es,
                       (int64_t)(pts90 - 20000));
    if (p.seq) seq = lay.bytePos[lay.headerSize];
    b.seqPos.push_back(seq);
    b.picPos.push_back(lay.bytePos[lay.headerSize + picAt]);
    b.pts45.push_back(Pts45(pts90));
  }
  for (int i = 0; i < 2; i++)
    b.w.Pes(kVideoPid, tsw::PesHeader(0xE0, -1, -1, 0, 0), tsw::Mpeg2Slice(200));
}

// Expected record of picture i: the layout gives positions and sizes, the
// caller the frame counter and play time.
SDRec Expect(const Built &b, size_t i, uint32_t fc, uint32_t timeMs, uint32_t iSeqOffset,
             uint64_t sizeTo) {
  SDRec r{};
  r.seqHdrOffset = (uint32_t)(b.picPos[i] - b.seqPos[i]) & 0xFFFFFF;
  r.tag = 0x20;
  r.frameCounter = fc;
  r.iFrameSeqOffset = iSeqOffset;
  r.picPos = b.picPos[i];
  r.pts = b.pts45[i];
  r.picSize = (uint32_t)(sizeTo - b.picPos[i]);
  r.timeMs = timeMs;
  return r;
}

void ExpectSame(const SDRec &e, const SDRec &a) {
  EXPECT_EQ(e.seqHdrOffset, a.seqHdrOffset);
  EXPECT_EQ(e.frameType, a.frameType);
  EXPECT_EQ(e.tag, a.tag);
  EXPECT_EQ(e.frameCounter, a.frameCounter);
  EXPECT_EQ(e.iFrameSeqOffset, a.iFrameSeqOffset);
  EXPECT_EQ(e.picPos, a.picPos);
  EXPECT_EQ(e.pts, a.pts);
  EXPECT_EQ(e.picSize, a.picSize);
  EXPECT_EQ(e.timeMs, a.timeMs);
  EXPECT_EQ(0u, a.zero);
}

class SDNav : public NavBoxTest, public ::testing::WithParamInterface<int> {};

// Three open GOPs in transmission order (I B B P B B), the first one starting
// with two B pictures presented before the first PTS of the recording.
TEST_P(SDNav, OpenGopRecordsAreExact) {
  const int unit = GetParam();
  // type, tr, display, seq, bytes
  const std::vector<Pic> pics = {
      {1, 2, 2, true, 3000, 0},  {3, 0, 0, false, 900, 0},  {3, 1, 1, false, 900, 0},
      {2, 5, 5, false, 1500, 0}, {3, 3, 3, false, 900, 0},  {3, 4, 4, false, 900, 0},
      {1, 2, 8, true, 3000, 0},  {3, 0, 6, false, 900, 0},  {3, 1, 7, false, 900, 0},
      {2, 5, 11, false, 1500, 0}, {3, 3, 9, false, 900, 0}, {3, 4, 10, false, 900, 0},
      {1, 2, 14, true, 3000, 0}, {3, 0, 12, false, 900, 0}, {3, 1, 13, false, 900, 0},
      {2, 5, 17, false, 1500, 0},
  };
  Built b(unit);
  Build(b, pics);
  ASSERT_TRUE(b.w.Save(box.Host(kRec)));
  RunJob(kRec);
  ASSERT_EQ(GetParam() == 192 ? 1 : 0, ThreadCommMvt.Is192);

  // Hand-worked: the two leading B pictures find no GOP with a reference
  // after them and are rejected; counters follow the GOP list; play time is
  // measured from the first I picture (display 2, 40 ms a frame) and never
  // goes back; the last picture stays pending.
  struct Row {
    size_t pic;
    uint32_t fc, timeMs;
  };
  const Row rows[] = {{0, 0, 0},    {3, 1, 120},  {4, 2, 120},  {5, 3, 120},  {6, 4, 240},
                      {7, 5, 240},  {8, 6, 240},  {9, 3, 360},  {10, 4, 360}, {11, 5, 360},
                      {12, 6, 480}, {13, 7, 480}, {14, 8, 480}};
  std::vector<SDRec> got = ParseSD(box.ReadFile(kNav));
  ASSERT_EQ(std::size(rows), got.size());
  EXPECT_EQ(std::size(rows), ThreadCommMvt.NavRecords);
  uint32_t iSeq = 0;
  for (size_t k = 0; k < std::size(rows); k++) {
    SCOPED_TRACE(k);
    size_t i = rows[k].pic;
    if (pics[i].type == 1) iSeq = (uint32_t)(b.picPos[i] - b.seqPos[i]) & 0xFFFF;
    // Size to the next picture, or to the next sequence header before it.
    uint64_t next = b.picPos[i + 1];
    if (pics[i + 1].seq) next = b.seqPos[i + 1];
    SDRec e = Expect(b, i, rows[k].fc, rows[k].timeMs, iSeq, next);
    e.frameType = (uint32_t)pics[i].type;
    ExpectSame(e, got[k]);
  }
  EXPECT_EQ(b.pts45[0], ThreadCommMvt.FirstPTS);
  EXPECT_EQ(b.pts45.back(), ThreadCommMvt.LastPTS);
  EXPECT_FALSE(box.Exists(std::string(kNav) + ".Mvt"));
  EXPECT_NE(std::string::npos, ReadLog(box).find("  ...SD nav successfully created (13 records)."));
}

// An I picture exactly 0x12345 bytes after its sequence header: the offset
// keeps 24 bits, the I offset 16, and the following P picture repeats it.
TEST_P(SDNav, SequenceOffsetsKeepTheirLowBits) {
  const int unit = GetParam();
  // The filler length that puts the picture exactly 0x12345 bytes on.
  const size_t estimate = (size_t)0x12345 * 184 / unit;
  for (size_t pre = estimate - 300; pre < estimate + 100; pre++) {
    Built b(unit);
    Build(b, {{1, 0, 0, true, 500, pre}, {2, 1, 1, false, 500, 0}, {2, 2, 2, false, 500, 0}});
    if (b.picPos[0] - b.seqPos[0] != 0x12345) continue;
    ASSERT_TRUE(b.w.Save(box.Host(kRec)));
    RunJob(kRec);
    ASSERT_EQ(unit == 192 ? 1 : 0, ThreadCommMvt.Is192);
    std::vector<SDRec> got = ParseSD(box.ReadFile(kNav));
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(0x012345u, got[0].seqHdrOffset);
    EXPECT_EQ(0x2345u, got[0].iFrameSeqOffset);
    EXPECT_EQ(2u, got[1].frameType);
    EXPECT_EQ(0x2345u, got[1].iFrameSeqOffset);
    EXPECT_EQ((uint32_t)(b.picPos[1] - b.seqPos[1]) & 0xFFFFFF, got[1].seqHdrOffset);
    return;
  }
  FAIL() << "no filler length gives the offset 0x12345";
}

// The short streams below carry 4000-byte pictures so that they hold the
// hundred units the packet-size test samples (a shorter 192-byte recording is
// taken for a 188-byte one).
constexpr size_t kPic = 4000;

// Pictures before the first sequence header neither give records nor reach
// the frame counter: an I picture there would otherwise open a GOP and raise
// the counter of the first real I picture.
TEST_P(SDNav, PicturesBeforeTheFirstSequenceHeaderAreIgnored) {
  Built b(GetParam());
  Build(b, {{1, 0, 0, false, kPic, 0},
            {2, 1, 1, false, kPic, 0},
            {1, 0, 2, true, kPic, 0},
            {2, 1, 3, false, kPic, 0},
            {2, 2, 4, false, kPic, 0}});
  ASSERT_TRUE(b.w.Save(box.Host(kRec)));
  RunJob(kRec);
  ASSERT_EQ(GetParam() == 192 ? 1 : 0, ThreadCommMvt.Is192);
  std::vector<SDRec> got = ParseSD(box.ReadFile(kNav));
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(b.picPos[2], got[0].picPos);
  EXPECT_EQ(0u, got[0].frameCounter);
  EXPECT_EQ(1u, got[1].frameCounter);
  EXPECT_EQ(b.picPos[3], got[1].picPos);
}

// A picture with a coding type outside 1-3 (damaged data) is passed over: the
// picture before it keeps its record, measured to the next valid picture.
TEST_P(SDNav, InvalidCodingTypeIsPassedOver) {
  Built b(GetParam());
  Build(b, {{1, 0, 0, true, kPic, 0},
            {2, 1, 1, false, kPic, 0},
            {4, 2, 2, false, kPic, 0},
            {2, 3, 3, false, kPic, 0},
            {2, 4, 4, false, kPic, 0}});
  ASSERT_TRUE(b.w.Save(box.Host(kRec)));
  RunJob(kRec);
  ASSERT_EQ(GetParam() == 192 ? 1 : 0, ThreadCommMvt.Is192);
  std::vector<SDRec> got = ParseSD(box.ReadFile(kNav));
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(b.picPos[1], got[1].picPos);
  EXPECT_EQ(2u, got[1].frameType);
  EXPECT_EQ((uint32_t)(b.picPos[3] - b.picPos[1]), got[1].picSize);
  EXPECT_EQ(b.picPos[3], got[2].picPos);
}

// A recording with one picture gives an empty nav, which never replaces the
// old one.
TEST_P(SDNav, SinglePictureKeepsTheOldNav) {
  Built b(GetParam());
  Build(b, {{1, 0, 0, true, 20 * kPic, 0}});
  ASSERT_TRUE(b.w.Save(box.Host(kRec)));
  ASSERT_TRUE(box.WriteFile(kNav, std::string(64, 'x')));
  RunJob(kRec);
  ASSERT_EQ(GetParam() == 192 ? 1 : 0, ThreadCommMvt.Is192);
  EXPECT_EQ(0u, ThreadCommMvt.NavRecords);
  EXPECT_EQ(std::string(64, 'x'), box.ReadFile(kNav));
  EXPECT_FALSE(box.Exists(std::string(kNav) + ".Mvt"));
  EXPECT_NE(std::string::npos,
            ReadLog(box).find("  ...new nav has less records than the old one (0). Keeping the old nav."));
}

INSTANTIATE_TEST_SUITE_P(Units, SDNav, ::testing::Values(188, 192),
                         [](const ::testing::TestParamInfo<int> &i) {
                           return "unit" + std::to_string(i.param);
                         });

}  // namespace
