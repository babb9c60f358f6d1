// The PES/section assembler on synthetic streams: exact unit contents and file
// positions, continuity and scrambling rules, pointer fields of table PIDs,
// publish-on-next-start, and recovery after an oversized unit.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/psbuffer/psbuffer.h"
#include "sim/host.h"
#include "tests/support/tswriter.h"

using tsw::Bytes;

namespace {

// A box root in a fresh temporary folder, with the console file the
// assembler's overflow message goes to.
class PSBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/psbuffer_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    SimSetBoxRoot(root_.c_str());
    std::ofstream(root_ + "/dev/pts/0").close();
  }
  void TearDown() override { system(("rm -rf '" + root_ + "'").c_str()); }
  std::string Console() {
    std::ifstream f(root_ + "/dev/pts/0");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  struct Unit {
    Bytes data;
    std::vector<uint64_t> pos;
  };
  // Feeds every packet of the recording and collects what was published.
  static std::vector<Unit> FeedAll(PSBuffer *b, const tsw::Writer &w) {
    std::vector<Unit> units;
    int prefix = w.UnitSize() == 192 ? 4 : 0;
    for (size_t off = 0; off + w.UnitSize() <= w.data.size(); off += w.UnitSize()) {
      const uint8_t *p = w.data.data() + off + prefix;
      if (PSBuffer_ProcessTSPacket(b, p, off + prefix)) {
        Unit u;
        u.data.assign(b->Published->Data, b->Published->Data + b->Published->Length);
        for (int32_t j = 0; j < b->Published->Length; j++)
          u.pos.push_back(PSBuffer_PosAt(b->Published, j));
        units.push_back(u);
        EXPECT_NE(b->Published, b->Filling);
      }
    }
    return units;
  }

  std::string root_;
};

Bytes Es(size_t n, uint8_t seed) {
  Bytes b = tsw::Mpeg2PictureHeader(0, 1);
  Bytes s = tsw::Mpeg2Slice(n, seed);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

// ---------------------------------------------------------------- PES units

TEST_F(PSBufferTest, PesUnitsAreExactWithFilePositions) {
  for (int unit : {188, 192}) {
    SCOPED_TRACE(unit);
    tsw::Writer w(unit);
    std::vector<tsw::Writer::PesLayout> lay;
    std::vector<Bytes> pes;
    const size_t sizes[] = {100, 184 * 3, 5000, 1, 2000};
    for (size_t i = 0; i < 5; i++) {
      Bytes es = Es(sizes[i], (uint8_t)i);
      Bytes h = tsw::PesHeader(0xE0, 90000 * (int64_t)i, -1, es.size());
      Bytes all = h;
      all.insert(all.end(), es.begin(), es.end());
      pes.push_back(all);
      lay.push_back(w.Pes(0x200, h, es, i == 2 ? 12345 : -1));
      w.Pes(0x201, tsw::PesHeader(0xC0, 1, -1, 50, -1), Bytes(50, 0x33));  // other PID
    }
    PSBuffer b;
    ASSERT_EQ(PSBuffer_Init(&b, 0x200, 0x10000), 1);
    std::vector<Unit> units = FeedAll(&b, w);
    // The last unit is never published: nothing follows it.
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(b.PublishCount, 4);
    for (size_t i = 0; i < units.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(units[i].data, pes[i]);
      EXPECT_EQ(units[i].pos, lay[i].bytePos);
      // Every position names the byte in the file.
      for (size_t j = 0; j < units[i].pos.size(); j++)
        ASSERT_EQ(w.data[units[i].pos[j]], units[i].data[j]);
    }
    PSBuffer_Free(&b);
    EXPECT_EQ(b.Slot[0].Data, nullptr);
  }
}

// A reset in the middle of a unit leaves nothing of it: the whole stream fed
// again gives what a fresh assembler gives.
TEST_F(PSBufferTest, ResetForgetsWhatWasFed) {
  tsw::Writer w;
  for (int i = 0; i < 4; i++) w.Pes(0x200, tsw::PesHeader(0xE0, i, -1, 0), Es(700, (uint8_t)i));
  PSBuffer fresh, reused;
  ASSERT_EQ(PSBuffer_Init(&fresh, 0x200, 0x4000), 1);
  ASSERT_EQ(PSBuffer_Init(&reused, 0x200, 0x4000), 1);
  const std::vector<Unit> expected = FeedAll(&fresh, w);
  ASSERT_EQ(expected.size(), 3u);
  const size_t half = w.data.size() / 188 / 2 * 188 + 188;
  for (size_t off = 0; off < half; off += 188)
    PSBuffer_ProcessTSPacket(&reused, w.data.data() + off, off);
  ASSERT_GT(reused.PublishCount, 0);
  byte *data = reused.Slot[1].Data;
  PSBuffer_Reset(&reused);
  EXPECT_EQ(reused.Published, nullptr);
  EXPECT_EQ(reused.PublishCount, 0);
  EXPECT_EQ(reused.Slot[1].Data, data);
  const std::vector<Unit> again = FeedAll(&reused, w);
  ASSERT_EQ(again.size(), expected.size());
  for (size_t i = 0; i < again.size(); i++) {
    EXPECT_EQ(again[i].data, expected[i].data);
    EXPECT_EQ(again[i].pos, expected[i].pos);
  }
  PSBuffer_Free(&reused);
  PSBuffer_Reset(&reused);  // freed: ignored
  EXPECT_EQ(reused.Slot[0].Data, nullptr);
  PSBuffer_Reset(nullptr);
  PSBuffer_Free(&fresh);
}

TEST_F(PSBufferTest, FirstUnitIsPublishedOnlyWhenTheSecondStarts) {
  tsw::Writer w;
  w.Pes(0x200, tsw::PesHeader(0xE0, 0, -1, 0), Es(400, 1));
  w.Pes(0x200, tsw::PesHeader(0xE0, 0, -1, 0), Es(400, 2));
  PSBuffer b;
  ASSERT_EQ(PSBuffer_Init(&b, 0x200, 0x4000), 1);
  size_t packets = w.data.size() / 188;
  for (size_t i = 0; i < packets; i++) {
    int r = PSBuffer_ProcessTSPacket(&b, w.data.data() + i * 188, i * 188);
    bool secondStart = (w.data[i * 188 + 1] & 0x40) && i > 0;
    EXPECT_EQ(r, secondStart ? 1 : 0) << "packet " << i;
    if (!secondStart && b.PublishCount == 0) {
      EXPECT_EQ(b.Published, nullptr);
    }
  }
  EXPECT_EQ(b.PublishCount, 1);
  PSBuffer_Free(&b);
}

// ---------------------------------------------------------------- continuity

// Four units; one packet is hit by a fault: the second packet of unit 1, or
// the unit-start packet of unit 2 (which would have published unit 1).
struct FaultCase {
  const char *name;
  int kind;     // 0 repeated counter, 1 skipped counter, 2 error indicator, 3 scrambled
  bool atStart; // the fault hits the start of unit 2
};
static const FaultCase kFaults[] = {
    {"repeated counter", 0, false}, {"skipped counter", 1, false}, {"transport error", 2, false},
    {"scrambled", 3, false},        {"repeated counter at a start", 0, true},
    {"transport error at a start", 2, true}, {"scrambled start", 3, true},
};

TEST_F(PSBufferTest, FaultyPacketLosesOnlyTheUnitBeingCollected) {
  for (const FaultCase &c : kFaults) {
    SCOPED_TRACE(c.name);
    tsw::Writer w;
    Bytes es[4] = {Es(600, 1), Es(600, 2), Es(600, 3), Es(10, 4)};
    size_t start[4];
    for (int i = 0; i < 4; i++) {
      start[i] = w.data.size();
      w.Pes(0x300, tsw::PesHeader(0xE0, 0, -1, 0), es[i]);
    }
    uint8_t *p = w.data.data() + (c.atStart ? start[2] : start[1] + 188);
    uint8_t cc = p[3] & 0x0F;
    switch (c.kind) {
      case 0: p[3] = (uint8_t)((p[3] & 0xF0) | ((cc + 15) & 0x0F)); break;
      case 1: p[3] = (uint8_t)((p[3] & 0xF0) | ((cc + 1) & 0x0F)); break;
      case 2: p[1] |= 0x80; break;
      case 3: p[3] |= 0x80; break;
    }
    PSBuffer b;
    ASSERT_EQ(PSBuffer_Init(&b, 0x300, 0x4000), 1);
    std::vector<Unit> units = FeedAll(&b, w);
    // A counter fault also breaks the packet after the faulty one, which lies
    // in the same unit. A faulty start publishes nothing and starts nothing,
    // so unit 2 is lost with unit 1; unit 3 is the last and never published.
    std::vector<Bytes> want = {es[0]};
    if (!c.atStart) want.push_back(es[2]);
    ASSERT_EQ(units.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      EXPECT_EQ(Bytes(units[i].data.begin() + 14, units[i].data.end()), want[i]) << i;
    }
    PSBuffer_Free(&b);
  }
}

TEST_F(PSBufferTest, FirstPacketIsAcceptedWhateverItsCounter) {
  for (int first : {0, 7, 15}) {
    SCOPED_TRACE(first);
    tsw::Writer w;
    tsw::PacketSpec s;
    s.pid = 0x300;
    s.pusi = true;
    s.cc = first;
    Bytes payload = tsw::PesHeader(0xE0, 0, -1, 0);
    payload.resize(184, 0x22);
    w.Packet(s, payload);
    s.pusi = false;
    s.cc = -1;
    w.Packet(s, Bytes(184, 0x23));
    s.pusi = true;
    w.Packet(s, payload);
    PSBuffer b;
    ASSERT_EQ(PSBuffer_Init(&b, 0x300, 0x4000), 1);
    std::vector<Unit> units = FeedAll(&b, w);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].data.size(), 368u);
    PSBuffer_Free(&b);
  }
}

TEST_F(PSBufferTest, PacketsWithoutPayloadChangeNothing) {
  tsw::Writer w;
  Bytes e0 = Es(600, 1);
  tsw::Writer::PesLayout l0 = w.Pes(0x200, tsw::PesHeader(0xE0, 0, -1, 0), e0);
  (void)l0;
  // Splice adaptation-only packets (with a counter that would be wrong for a
  // payload packet) between the packets of the unit.
  tsw::Writer w2;
  for (size_t off = 0; off < w.data.size(); off += 188) {
    w2.data.insert(w2.data.end(), w.data.begin() + off, w.data.begin() + off + 188);
    tsw::PacketSpec s;
    s.pid = 0x200;
    s.payload = false;
    s.hasPcr = true;
    s.cc = 9;
    uint8_t pkt[188];
    tsw::BuildPacket(s, 9, nullptr, 0, pkt);
    w2.data.insert(w2.data.end(), pkt, pkt + 188);
  }
  w2.Pes(0x200, tsw::PesHeader(0xE0, 0, -1, 0), Es(10, 2));
  // The writer continued the counter of its own packets; fix the last unit's
  // counters to follow the first unit's.
  uint8_t last = w.data[w.data.size() - 188 + 3] & 0x0F;
  for (size_t off = w2.data.size() - 188; off < w2.data.size(); off += 188)
    w2.data[off + 3] = (uint8_t)((w2.data[off + 3] & 0xF0) | ((last + 1) & 0x0F));
  PSBuffer b;
  ASSERT_EQ(PSBuffer_Init(&b, 0x200, 0x4000), 1);
  std::vector<Unit> units = FeedAll(&b, w2);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(Bytes(units[0].data.begin() + 14, units[0].data.end()), e0);
  PSBuffer_Free(&b);
}

// ---------------------------------------------------------------- table PIDs

TEST_F(PSBufferTest, PointerFieldEndsThePreviousSection) {
  tsw::Writer w;
  // First packet: pointer 0, a section start that continues in packet 2.
  Bytes first(184, 0);
  first[0] = 0;  // pointer field
  for (int i = 1; i < 184; i++) first[i] = (uint8_t)i;
  tsw::PacketSpec s;
  s.pid = 0x12;
  s.pusi = true;
  w.Packet(s, first);
  // Second packet: pointer 3; bytes 5-7 end the old section, byte 8 starts the new.
  Bytes second(184, 0);
  second[0] = 3;
  second[1] = 0xA1;
  second[2] = 0xA2;
  second[3] = 0xA3;
  for (int i = 4; i < 184; i++) second[i] = (uint8_t)(0x80 + i);
  w.Packet(s, second);
  PSBuffer b;
  ASSERT_EQ(PSBuffer_Init(&b, 0x12, 0x4000), 1);
  EXPECT_EQ(PSBuffer_ProcessTSPacket(&b, w.data.data(), 1000), 0);
  ASSERT_EQ(PSBuffer_ProcessTSPacket(&b, w.data.data() + 188, 1188), 1);
  ASSERT_EQ(b.Published->Length, 183 + 3);
  EXPECT_EQ(b.Published->Data[0], 1);
  EXPECT_EQ(PSBuffer_PosAt(b.Published, 0), 1005u);
  EXPECT_EQ(b.Published->Data[183], 0xA1);
  EXPECT_EQ(b.Published->Data[185], 0xA3);
  EXPECT_EQ(PSBuffer_PosAt(b.Published, 183), 1193u);
  EXPECT_EQ(PSBuffer_PosAt(b.Published, 185), 1195u);
  EXPECT_EQ(b.Collected, 180);
  EXPECT_EQ(b.Filling->Data[0], 0x84);
  EXPECT_EQ(b.Filling->BasePos, 1196u);
  PSBuffer_Free(&b);
}

TEST_F(PSBufferTest, SectionsOfARealTableArriveWhole) {
  tsw::Writer w;
  tsw::EitEvent ev;
  ev.eventId = 7;
  ev.mjd = 60000;
  ev.descriptors = tsw::ShortEventDescriptor("deu", std::string(150, 'N'), std::string(200, 'T'));
  Bytes eit = tsw::BuildEit(0x101, 1, 1, {ev});
  w.Section(0x12, eit);
  w.Section(0x12, eit);
  PSBuffer b;
  ASSERT_EQ(PSBuffer_Init(&b, 0x12, 0x4000), 1);
  std::vector<Unit> units = FeedAll(&b, w);
  ASSERT_EQ(units.size(), 1u);
  // The section (pointer field removed), then the stuffing of its last packet.
  ASSERT_GE(units[0].data.size(), eit.size());
  EXPECT_EQ(Bytes(units[0].data.begin(), units[0].data.begin() + eit.size()), eit);
  EXPECT_EQ(tsw::Crc32Mpeg(units[0].data.data(), eit.size()), 0u);
  EXPECT_EQ(units[0].data.back(), 0xFF);
  PSBuffer_Free(&b);
}

// ---------------------------------------------------------------- overflow

TEST_F(PSBufferTest, OversizedUnitIsDroppedAndCollectionResumes) {
  tsw::Writer w;
  std::vector<Bytes> es;
  const size_t sizes[] = {500, 5000, 700, 9000, 300, 10};
  for (size_t n : sizes) {
    es.push_back(Es(n, (uint8_t)n));
    w.Pes(0x200, tsw::PesHeader(0xE0, 0, -1, 0), es.back());
  }
  PSBuffer b;
  ASSERT_EQ(PSBuffer_Init(&b, 0x200, 2000), 1);
  std::vector<Unit> units = FeedAll(&b, w);
  // Units 1 and 3 do not fit; 0, 2 and 4 come out whole (5 is the last one).
  ASSERT_EQ(units.size(), 3u);
  const int kept[] = {0, 2, 4};
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(Bytes(units[i].data.begin() + 14, units[i].data.end()), es[kept[i]]) << i;
  EXPECT_EQ(b.ErrorFlags & PSBUFFER_ERR_OVERFLOW, PSBUFFER_ERR_OVERFLOW);
  std::string console = Console();
  const std::string msg = "  PS buffer overflow while parsing PID 0x0200";
  size_t at = console.find(msg);
  ASSERT_NE(at, std::string::npos) << console;
  EXPECT_EQ(console.find(msg, at + 1), std::string::npos) << "reported twice";
  EXPECT_GE(b.Collected, 0);
  EXPECT_LE(b.Collected, b.BufferSize);
  PSBuffer_Free(&b);
}

TEST_F(PSBufferTest, UnitThatExactlyFillsTheSlotIsPublished) {
  tsw::Writer w;
  Bytes full(184 * 3, 0x5A);
  Bytes h = tsw::PesHeader(0xE0, 0, -1, 0);
  Bytes es(full.begin() + h.size(), full.end());
  w.Pes(0x200, h, es);
  w.Pes(0x200, h, es);
  PSBuffer b;
  ASSERT_EQ(PSBuffer_Init(&b, 0x200, 184 * 3), 1);
  std::vector<Unit> units = FeedAll(&b, w);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].data.size(), 184u * 3);
  EXPECT_EQ(b.ErrorFlags, 0);
  PSBuffer_Free(&b);
}

// A section run that outgrows a table PID's buffer is dropped when the next
// section's start arrives; the sections after it come out whole.
TEST_F(PSBufferTest, OversizedSectionIsDroppedAndTheNextOnesArrive) {
  tsw::Writer w;
  tsw::EitEvent ev;
  ev.eventId = 1;
  ev.descriptors = tsw::ShortEventDescriptor("deu", "Name", std::string(200, 'T'));
  Bytes small = tsw::BuildEit(0x101, 1, 1, {ev});
  ev.descriptors = tsw::ShortEventDescriptor("deu", std::string(250, 'N'), std::string(250, 'T'));
  Bytes big = tsw::BuildEit(0x101, 1, 1, {ev, ev, ev});
  ASSERT_GT(big.size(), 1000u);
  for (const Bytes *sec : {&small, &big, &small, &small}) w.Section(0x12, *sec);
  PSBuffer b;
  ASSERT_EQ(PSBuffer_Init(&b, 0x12, 1000), 1);
  std::vector<Unit> units = FeedAll(&b, w);
  ASSERT_EQ(units.size(), 2u);
  for (const Unit &u : units) {
    ASSERT_GE(u.data.size(), small.size());
    EXPECT_EQ(Bytes(u.data.begin(), u.data.begin() + small.size()), small);
  }
  EXPECT_EQ(b.ErrorFlags, PSBUFFER_ERR_OVERFLOW);
  PSBuffer_Free(&b);
}

// Feeding never allocates: with every later allocation failing, the units
// still come out as before.
TEST_F(PSBufferTest, NoAllocationAfterInit) {
  tsw::Writer w;
  std::vector<Bytes> es;
  for (size_t n : {700, 3000, 20, 9000, 50}) {
    es.push_back(Es(n, (uint8_t)n));
    w.Pes(0x200, tsw::PesHeader(0xE0, 0, -1, 0), es.back());
  }
  PSBuffer b;
  ASSERT_EQ(PSBuffer_Init(&b, 0x200, 4000), 1);
  long blocks = SimLiveHeapBlocks();
  ASSERT_EQ(SimSetFault("memalloc:1+"), 1);
  std::vector<Unit> units = FeedAll(&b, w);
  SimClearFaults();
  EXPECT_EQ(SimLiveHeapBlocks(), blocks);
  ASSERT_EQ(units.size(), 3u);  // 9000 bytes do not fit
  const int kept[] = {0, 1, 2};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Bytes(units[i].data.begin() + 14, units[i].data.end()), es[kept[i]]) << i;
  }
  PSBuffer_Free(&b);
  EXPECT_EQ(SimLiveHeapBlocks(), blocks - 4);
}

// A failed allocation leaves a cleared record that never publishes and holds
// no memory.
TEST_F(PSBufferTest, FailedInitHoldsNothing) {
  for (int n = 1; n <= 4; n++) {
    SCOPED_TRACE(n);
    long blocks = SimLiveHeapBlocks();
    ASSERT_EQ(SimSetFault(("memalloc:" + std::to_string(n)).c_str()), 1);
    PSBuffer b;
    EXPECT_EQ(PSBuffer_Init(&b, 0x200, 0x4000), 0);
    SimClearFaults();
    EXPECT_EQ(SimLiveHeapBlocks(), blocks);
    EXPECT_EQ(b.Filling, nullptr);
    tsw::Writer w;
    w.Pes(0x200, tsw::PesHeader(0xE0, 0, -1, 0), Es(100, 1));
    w.Pes(0x200, tsw::PesHeader(0xE0, 0, -1, 0), Es(100, 2));
    EXPECT_TRUE(FeedAll(&b, w).empty());
    PSBuffer_Free(&b);
  }
}

// The pointer field of the first start on a table PID skips the tail of a
// section that began before the recording did.
TEST_F(PSBufferTest, FirstTableStartSkipsTheTailBeforeIt) {
  tsw::Writer w;
  Bytes p(184, 0);
  p[0] = 3;
  p[1] = 0xEE;
  p[2] = 0xEE;
  p[3] = 0xEE;
  for (int i = 4; i < 184; i++) p[i] = (uint8_t)i;
  tsw::PacketSpec s;
  s.pid = 0x12;
  s.pusi = true;
  w.Packet(s, p);
  p[0] = 0;
  w.Packet(s, p);
  PSBuffer b;
  ASSERT_EQ(PSBuffer_Init(&b, 0x12, 0x4000), 1);
  std::vector<Unit> units = FeedAll(&b, w);
  ASSERT_EQ(units.size(), 1u);
  ASSERT_EQ(units[0].data.size(), 180u);
  EXPECT_EQ(units[0].data[0], 4);
  EXPECT_EQ(units[0].pos[0], 8u);
  EXPECT_EQ(units[0].data.back(), 183);
  PSBuffer_Free(&b);
}

// ---------------------------------------------------------------- hostile packets

TEST_F(PSBufferTest, BogusAdaptationFieldLengthsAppendNothing) {
  for (int af : {183, 184, 200, 255}) {
    SCOPED_TRACE(af);
    tsw::Writer w;
    w.Pes(0x200, tsw::PesHeader(0xE0, 0, -1, 0), Es(300, 1));
    tsw::PacketSpec s;
    s.pid = 0x200;
    s.afLength = af;
    w.Packet(s, Bytes(10, 0x77));  // continuation with a bogus adaptation field
    s.pusi = true;
    w.Packet(s, Bytes(10, 0x78));  // a unit start with one
    w.Pes(0x200, tsw::PesHeader(0xE0, 0, -1, 0), Es(20, 2));
    PSBuffer b;
    ASSERT_EQ(PSBuffer_Init(&b, 0x200, 0x4000), 1);
    std::vector<Unit> units = FeedAll(&b, w);
    ASSERT_EQ(units.size(), 1u);  // the start with nothing in it collects nothing
    EXPECT_EQ(units[0].data.size(), 14u + Es(300, 1).size());
    PSBuffer_Free(&b);
  }
}

TEST_F(PSBufferTest, HostilePointerFieldsStayInsideThePacket) {
  for (int pointer : {182, 183, 184, 255}) {
    SCOPED_TRACE(pointer);
    tsw::Writer w;
    Bytes p(184, 0x44);
    p[0] = 0;
    tsw::PacketSpec s;
    s.pid = 0x11;
    s.pusi = true;
    w.Packet(s, p);
    p[0] = (uint8_t)pointer;
    w.Packet(s, p);
    w.Packet(s, p);
    PSBuffer b;
    ASSERT_EQ(PSBuffer_Init(&b, 0x11, 0x4000), 1);
    std::vector<Unit> units = FeedAll(&b, w);
    ASSERT_GE(units.size(), 1u);
    EXPECT_LE(units[0].data.size(), 183u + 183u);
    PSBuffer_Free(&b);
  }
}

TEST_F(PSBufferTest, InitAndFreeEdgeCases) {
  EXPECT_EQ(PSBuffer_Init(nullptr, 0x100, 0x4000), 0);
  PSBuffer_Free(nullptr);
  PSBuffer b;
  memset(&b, 0xAB, sizeof b);
  EXPECT_EQ(PSBuffer_Init(&b, 0x100, 0), 0);
  EXPECT_EQ(b.Slot[0].Data, nullptr);
  EXPECT_EQ(b.Published, nullptr);
  PSBuffer_Free(&b);
  ASSERT_EQ(PSBuffer_Init(&b, 0x1FF, 0x100000), 1);
  EXPECT_EQ(b.PID, 0x1FF);
  EXPECT_EQ(b.LastCC, 0xFF);
  EXPECT_EQ(b.Filling, &b.Slot[0]);
  EXPECT_EQ(b.WritePtr, b.Slot[0].Data);
  EXPECT_EQ(b.BufferSize, 0x100000);
  PSBuffer_Free(&b);
}

}  // namespace
