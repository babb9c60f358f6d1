// Transport-stream primitives: packet-size detection on real files, PCR and
// PTS readers, the wrapping millisecond clock, Exp-Golomb codes, flag tests
// and the file-size helpers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <string.h>

#include <fstream>
#include <string>

#include "app/TSTools.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"
#include "tests/support/tswriter.h"

using tsw::Bytes;

namespace {

// A fresh box root per test; recordings are written to box paths in the
// recordings folder, the console file catches the debug output.
class TSToolsTest : public BoxHostTest {
 protected:
  void SetUp() override { ASSERT_TRUE(box.WriteFile("/dev/pts/0", "")); }
  static std::string Path(const char *name) { return std::string("/mnt/hd/DataFiles/") + name; }
  std::string Write(const char *name, const Bytes &b) {
    std::string p = Path(name);
    EXPECT_TRUE(box.WriteFile(p, std::string(b.begin(), b.end())));
    return p;
  }
};

Bytes Stream(int unit, int pictures = 8) {
  tsw::Writer w(unit);
  tsw::StreamSpec s;
  s.unitSize = unit;
  s.pictures = pictures;
  tsw::WriteSimpleStream(w, s);
  return w.data;
}

// ---------------------------------------------------------------- packet size

TEST_F(TSToolsTest, PacketSizeDetection) {
  Bytes s188 = Stream(188), s192 = Stream(192);
  Bytes junk188 = s188;  // a stream that starts 12 bytes late
  junk188.insert(junk188.begin(), 12, (uint8_t)0x00);
  // Exactly 50 of the 100 sampled 192-byte positions hold a sync byte.
  Bytes half(101 * 192, 0x00);
  for (int k = 0; k < 100; k += 2) half[(size_t)k * 192] = 0x47;
  struct Case {
    const char *name;
    Bytes data;
    bool want192;
    dword wantOffset;
  };
  const Case kCases[] = {
      {"188 from a sync byte", s188, false, 0},
      {"192 with its time-code prefix", s192, true, 4},
      {"188 behind 12 bytes of junk", junk188, false, 12},
      {"50 of 100 is not enough", half, false, 0},
      {"no sync at all", Bytes(5000, 0x11), false, 0},
      {"one packet", Bytes(s188.begin(), s188.begin() + 188), false, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string p = Write("rec.ts", c.data);
    dword off = 0xDEAD;
    EXPECT_EQ(is192ByteTS(p.c_str(), &off), c.want192);
    EXPECT_EQ(off, c.wantOffset);
    EXPECT_EQ(is192ByteTS(p.c_str(), nullptr), c.want192);
  }
}

TEST_F(TSToolsTest, PacketSizeDetectionFailures) {
  dword off = 77;
  EXPECT_FALSE(is192ByteTS(nullptr, &off));
  EXPECT_EQ(off, 0u);
  off = 77;
  EXPECT_FALSE(is192ByteTS(Path("missing.ts").c_str(), &off));
  EXPECT_EQ(off, 0u);
  std::string empty = Write("empty.ts", Bytes());
  EXPECT_FALSE(is192ByteTS(empty.c_str(), &off));
  // A 192-byte stream whose sample buffer cannot be had counts as 188.
  std::string s192 = Write("s192.ts", Stream(192));
  ASSERT_EQ(SimSetFault("memalloc:1"), 1);
  EXPECT_FALSE(is192ByteTS(s192.c_str(), &off));
  SimClearFaults();
  EXPECT_TRUE(is192ByteTS(s192.c_str(), &off));
  EXPECT_EQ(SimLiveHeapBlocks(), 0);
  std::string text = box.ReadFile("/dev/pts/0");
  EXPECT_NE(text.find("Failed to do TS packet size check on " + Path("missing.ts")),
            std::string::npos);
  EXPECT_NE(text.find("Failed to reserve memory for TS packet size check on " + s192),
            std::string::npos);
}

// ---------------------------------------------------------------- clocks

TEST(TSClock, GetPCR) {
  struct Case {
    const char *name;
    tsw::PacketSpec spec;
    bool want;
    dword ms;
  };
  tsw::PacketSpec pcr;
  pcr.pid = 0x100;
  pcr.hasPcr = true;
  pcr.pcrBase = 90000ull * 3600;  // one hour
  tsw::PacketSpec top = pcr;
  top.pcrBase = 0x1FFFFFFFFull;  // largest base: the top 32 bits / 45
  top.pcrExt = 299;
  tsw::PacketSpec noAf;
  noAf.pid = 0x100;
  const Case kCases[] = {
      {"one hour", pcr, true, 3600000},
      {"largest base", top, true, 95443717},
      {"no adaptation field", noAf, false, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    uint8_t pkt[188];
    tsw::BuildPacket(c.spec, 0, nullptr, 0, pkt);
    dword ms = 0xABCD;
    EXPECT_EQ(GetPCR(pkt, &ms), c.want);
    EXPECT_EQ(ms, c.want ? c.ms : 0xABCDu);
  }
  // Adaptation field length 0 with the PCR flag byte set behind it.
  uint8_t pkt[188];
  tsw::BuildPacket(pcr, 0, nullptr, 0, pkt);
  pkt[4] = 0;
  dword ms = 1;
  EXPECT_FALSE(GetPCR(pkt, &ms));
  EXPECT_EQ(ms, 1u);
  tsw::BuildPacket(pcr, 0, nullptr, 0, pkt);
  pkt[0] = 0x48;
  EXPECT_FALSE(GetPCR(pkt, &ms));
}

TEST(TSClock, DeltaPCR) {
  struct Case {
    dword from, to, want;
  };
  const Case kCases[] = {
      {1000, 1000, 0},
      {1000, 6431000, 6430000},
      {95443000, 1000, 1718},
      {95443717, 0, 1},
      {1, 0, 95443717},
  };
  for (const Case &c : kCases) EXPECT_EQ(DeltaPCR(c.from, c.to), c.want) << c.from << "->" << c.to;
}

TEST(TSClock, GetPTS) {
  struct Case {
    const char *name;
    uint8_t streamId;
    int64_t pts, dts;
    bool want;
  };
  const Case kCases[] = {
      {"video with PTS", 0xE0, 0x1ABCDEF01ll, -1, true},
      {"video with PTS and DTS", 0xE3, 180000, 176400, true},
      {"video without PTS", 0xE0, -1, -1, false},
      {"audio", 0xC0, 90000, -1, false},
      {"private stream", 0xBD, 90000, -1, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes h = tsw::PesHeader(c.streamId, c.pts, c.dts, 0);
    h.resize(32, 0);
    dword pts = 0x5555, dts = 0x6666;
    ASSERT_EQ(GetPTS(h.data(), &pts, &dts), c.want);
    if (!c.want) {
      EXPECT_EQ(pts, 0x5555u);
      EXPECT_EQ(dts, 0x6666u);
      continue;
    }
    EXPECT_EQ(pts, (dword)((uint64_t)c.pts >> 1));
    EXPECT_EQ(dts, c.dts >= 0 ? (dword)((uint64_t)c.dts >> 1) : 0u);
  }
  Bytes bad = tsw::PesHeader(0xE0, 90000, -1, 0);
  bad[2] = 2;
  dword pts = 0;
  EXPECT_FALSE(GetPTS(bad.data(), &pts, nullptr));
}

// ---------------------------------------------------------------- bits

TEST(TSBits, ExpGolombKnownCodes) {
  const uint8_t one[] = {0x88, 0, 0, 0};
  byte pos = 31;
  EXPECT_EQ(get_ue_golomb32(one, &pos), 0u);
  EXPECT_EQ(pos, 30);
  const uint8_t three[] = {0x40, 0, 0, 1};
  pos = 31;
  EXPECT_EQ(get_ue_golomb32(three, &pos), 1u);
  EXPECT_EQ(pos, 28);
  const uint8_t zero[] = {0, 0, 0, 0};
  pos = 17;
  EXPECT_EQ(get_ue_golomb32(zero, &pos), 0u);
  EXPECT_EQ(pos, 17);
}

TEST(TSBits, ExpGolombSequencesFromAnIndependentWriter) {
  const std::vector<std::vector<uint32_t>> kSeqs = {
      {0, 1, 2, 3, 4, 5, 6},
      {7, 8, 14, 0},
      {255, 3},
      {65534},
      {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},  // 31 bits
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto &seq : kSeqs) {
    tsw::BitWriter w;
    for (uint32_t v : seq) w.Ue(v);
    w.Put(1, 1);  // a marker bit: the codes plus it must fit the window
    ASSERT_LE(w.bytes.size(), 4u);
    w.bytes.resize(4, 0);
    byte pos = 31;
    for (size_t i = 0; i < seq.size(); i++) EXPECT_EQ(get_ue_golomb32(w.bytes.data(), &pos), seq[i]) << i;
  }
}

// The box's CPU traps on unaligned loads: every reader is fed at odd addresses.
TEST(TSBits, ReadersWorkAtOddAddresses) {
  tsw::PacketSpec pcr;
  pcr.pid = 0x100;
  pcr.hasPcr = true;
  pcr.pcrBase = 90000ull * 7;
  uint8_t pkt[188];
  tsw::BuildPacket(pcr, 0, nullptr, 0, pkt);
  Bytes pes = tsw::PesHeader(0xE0, 900000, 896400, 0);
  pes.resize(32, 0);
  tsw::BitWriter bw;
  bw.Ue(5);
  bw.Ue(300);
  bw.Put(1, 1);
  bw.bytes.resize(4, 0);
  for (size_t odd : {1, 3, 5, 7}) {
    SCOPED_TRACE(odd);
    std::vector<uint8_t> buf(odd + 200, 0xEE);
    memcpy(buf.data() + odd, pkt, 188);
    dword ms = 0;
    EXPECT_TRUE(GetPCR(buf.data() + odd, &ms));
    EXPECT_EQ(ms, 7000u);
    memcpy(buf.data() + odd, pes.data(), pes.size());
    dword pts = 0, dts = 0;
    EXPECT_TRUE(GetPTS(buf.data() + odd, &pts, &dts));
    EXPECT_EQ(pts, 450000u);
    EXPECT_EQ(dts, 448200u);
    memcpy(buf.data() + odd, bw.bytes.data(), 4);
    byte pos = 31;
    EXPECT_EQ(get_ue_golomb32(buf.data() + odd, &pos), 5u);
    EXPECT_EQ(get_ue_golomb32(buf.data() + odd, &pos), 300u);
  }
}

TEST(TSBits, FlagTestsAndBcd) {
  tsw::PacketSpec s;
  s.pid = 0x1234 & 0x1FFF;
  uint8_t pkt[188];
  for (uint8_t sc = 0; sc < 4; sc++) {
    s.scrambling = sc;
    s.pusi = sc & 1;
    tsw::BuildPacket(s, 5, nullptr, 0, pkt);
    EXPECT_EQ(isCryptedPacket(pkt), sc != 0);
    EXPECT_EQ(hasPayloadStartFlag(pkt), (sc & 1) != 0);
    EXPECT_TRUE(isVideoPacket(pkt, 0x1234 & 0x1FFF));
    EXPECT_FALSE(isVideoPacket(pkt, 0x0234));
    pkt[0] = 0;
    EXPECT_FALSE(isCryptedPacket(pkt));
    EXPECT_FALSE(isVideoPacket(pkt, 0x1234 & 0x1FFF));
  }
  EXPECT_EQ(BCD2BIN(0x00), 0);
  EXPECT_EQ(BCD2BIN(0x59), 59);
  EXPECT_EQ(BCD2BIN(0x99), 99);
  EXPECT_EQ(BCD2BIN(0x23), 23);
}

// ---------------------------------------------------------------- files

TEST_F(TSToolsTest, FileHelpers) {
  std::string p = Write("ten.rec", Bytes(1880, 0x47));
  EXPECT_EQ(GetFileSize(p.c_str()), 1880u);
  EXPECT_EQ(GetNrOfTSPackets(p.c_str(), false), 10u);
  EXPECT_EQ(GetNrOfTSPackets(p.c_str(), true), 9u);
  EXPECT_EQ(GetNrOfTSPackets(Path("none").c_str(), false), 0u);
  EXPECT_EQ(GetFileSize(nullptr), 0u);
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_TRUE(FileExists(p.c_str()));
  // A dangling link exists, and its own size is that of the link.
  std::string link = Path("dangling");
  ASSERT_EQ(symlink("nowhere/at/all", box.Host(link).c_str()), 0);
  EXPECT_TRUE(FileExists(link.c_str()));
  EXPECT_EQ(GetFileSize(link.c_str()), strlen("nowhere/at/all"));
  EXPECT_FALSE(FileExists(Path("none").c_str()));
}

TEST_F(TSToolsTest, HddGetFileSize) {
  Bytes s = Stream(192, 40);
  const Bytes chunk = s;
  while (s.size() < (3u << 20)) s.insert(s.end(), chunk.begin(), chunk.end());
  std::string p = Write("big.rec", s);
  const time_t mtime = 1500000000;  // the time the helper must report
  struct utimbuf ut = {mtime, mtime};
  ASSERT_EQ(utime(box.Host(p).c_str(), &ut), 0);
  dword packets = 0, ftime = 0;
  EXPECT_EQ(HDD_GetFileSize(p.c_str(), &packets, &ftime), (dword)(s.size() >> 20));
  EXPECT_EQ(packets, (dword)(s.size() / 192));
  EXPECT_EQ(ftime, (dword)mtime);
  packets = 5;
  ftime = 6;
  EXPECT_EQ(HDD_GetFileSize(Path("none").c_str(), &packets, &ftime), 0u);
  EXPECT_EQ(packets, 5u);
  EXPECT_EQ(ftime, 6u);
  EXPECT_EQ(HDD_GetFileSize(p.c_str(), &packets, nullptr), (dword)(s.size() >> 20));
}

}  // namespace
