// The packet fields of lib/ts read what our stream writer puts in a packet:
// every PID through TS_PID, whatever flag bits share its bytes, and the flag
// and counter bits at their named places.
#include <gtest/gtest.h>
#include <string.h>

#include "lib/ts/ts.h"
#include "tests/support/tswriter.h"

namespace {

TEST(TSFields, PidOfEveryPacketWhateverTheFlags) {
  uint8_t pkt[TS_PACKET_SIZE];
  for (int flags = 0; flags < 8; flags++) {
    tsw::PacketSpec s;
    s.tei = (flags & 1) != 0;
    s.pusi = (flags & 2) != 0;
    for (int pid = 0; pid <= 0x1FFF; pid++) {
      s.pid = (uint16_t)pid;
      tsw::BuildPacket(s, pid & 0x0F, nullptr, 0, pkt);
      if (flags & 4) pkt[TS_OFF_PID_HI] |= 0x20;  // transport_priority, which the writer leaves 0
      if (TS_PID(pkt) != pid) {
        ADD_FAILURE() << "PID " << pid << " with flags " << flags << " reads " << TS_PID(pkt);
        return;
      }
    }
  }
}

TEST(TSFields, FlagAndCounterBits) {
  struct Case {
    const char *name;
    bool tei, pusi, payload, hasPcr;
    uint8_t scrambling;
    int cc;
  };
  static const Case kCases[] = {
      {"plain payload", false, false, true, false, 0, 0},
      {"unit start", false, true, true, false, 0, 7},
      {"error bit", true, false, true, false, 0, 15},
      {"scrambled", false, false, true, false, 3, 1},
      {"adaptation field with PCR", false, true, true, true, 0, 9},
      {"adaptation field only", false, false, false, true, 2, 4},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    tsw::PacketSpec s;
    s.pid = 0x0ABC;
    s.tei = c.tei;
    s.pusi = c.pusi;
    s.payload = c.payload;
    s.hasPcr = c.hasPcr;
    s.scrambling = c.scrambling;
    // A full payload: only a PCR (or no payload at all) brings an adaptation field.
    uint8_t payload[TS_PAYLOAD_SIZE], pkt[TS_PACKET_SIZE];
    memset(payload, 0x5A, sizeof payload);
    tsw::BuildPacket(s, c.cc, c.payload ? payload : nullptr, c.payload ? sizeof payload : 0, pkt);
    EXPECT_EQ(pkt[0], TS_SYNC_BYTE);
    EXPECT_EQ((pkt[TS_OFF_PID_HI] & TS_TEI) != 0, c.tei);
    EXPECT_EQ((pkt[TS_OFF_PID_HI] & TS_PUSI) != 0, c.pusi);
    EXPECT_EQ((pkt[TS_OFF_FLAGS] & TS_PAYLOAD_PRESENT) != 0, c.payload);
    EXPECT_EQ((pkt[TS_OFF_FLAGS] & TS_SCRAMBLING_MASK) >> 6, c.scrambling);
    EXPECT_EQ(pkt[TS_OFF_FLAGS] & TS_CC_MASK, c.cc);
    bool af = (pkt[TS_OFF_FLAGS] & TS_AF_PRESENT) != 0;
    EXPECT_EQ(af, c.hasPcr || !c.payload);
    if (c.hasPcr) {
      EXPECT_GT(pkt[TS_OFF_AF_LENGTH], 0);
      EXPECT_NE(pkt[TS_OFF_AF_FLAGS] & TS_AF_PCR_FLAG, 0);
    }
    EXPECT_EQ(TS_PID(pkt), 0x0ABC);
  }
}

}  // namespace
