// The nav job on recordings larger than 4 GiB. A short stream is indexed once
// as a recording of its own and once placed across the 4 GiB mark of a sparse
// recording: the records must be the same, their 64-bit positions moved by
// where the stream lies. The job runs in its thread and is polled as the state
// machine polls it, so the shared size and position cross 4 GiB while read.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/TSTools.h"
#include "nav/MvtSubs.h"
#include "nav/NavFormat.h"
#include "tests/nav/navtest.h"
#include "tests/support/sparse.h"

namespace {

constexpr uint16_t kVideoPid = 0x0200;
constexpr uint64_t k4GiB = 4 * sparse::kGiB;

// One poll per idle event, as on the box, not a busy loop that would fight the
// thread for its counters.
void SleepAWhile() {
  struct timespec ts = {0, 200000};
  nanosleep(&ts, nullptr);
}

// Runs a nav job on rec in its own thread and polls it until it ends, like the
// state machine: every read of the shared position must be a whole number of
// units, never fall back and never pass the size; the size is 0 or final.
void RunPolled(const std::string &rec, uint64_t size, int unit) {
  pthread_t id;
  ASSERT_EQ(1, StartNavThread(rec.c_str(), &id));
  int display = 1;
  dword next = 0;
  char last[24] = "";
  uint64_t seen = 0, reads = 0;
  while (ThreadCommMvt.ThreadRunning.load()) {
    NavJobProgress(TAP_GetTick() + 1, &display, &next, last, size, 0);
    uint64_t pos = 0, fileSize = 0;
    if (Shared64Load(&ThreadCommMvt.FilePosition, &pos)) {
      reads++;
      if (pos < seen || pos % unit != 0 || pos > size) {
        ADD_FAILURE() << "position " << pos << " after " << seen;
        break;
      }
      seen = pos;
    }
    if (Shared64Load(&ThreadCommMvt.FileSize, &fileSize) && fileSize != 0 && fileSize != size) {
      ADD_FAILURE() << "size " << fileSize;
      break;
    }
    SleepAWhile();
  }
  StopNavThread();  // after a failure: the thread ends before its box goes
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(0, display);  // the size line was logged
}

TEST(NavLargeFile, RecordsBeyond4GiBCarryTheirFullPosition) {
  struct Case {
    const char *name;
    bool hd;
    int unit;
  };
  const Case kCases[] = {
      {"SD, 188-byte packets", false, 188},
      {"HD, 192-byte units", true, 192},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    BoxRoot box;
    // The disk in memory, linked in as boxsim links a real disk.
    sparse::MemoryFolder disk;
    if (!disk.path().empty()) {
      ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd")));
      ASSERT_EQ(0, symlink(disk.path().c_str(), box.Host("/mnt/hd").c_str()));
    }
    PrepareBox(box);
    tsw::Writer w(c.unit);
    tsw::StreamSpec spec;
    spec.unitSize = c.unit;
    spec.h264 = c.hd;
    spec.videoPid = kVideoPid;
    spec.pictures = 60;
    tsw::WriteSimpleStream(w, spec);
    const std::string inf = MakeInf(kVideoPid, c.hd ? 0x1B : 0x02);

    // The stream as a recording of its own.
    const std::string ref = "/mnt/hd/DataFiles/Ref.rec";
    ASSERT_TRUE(w.Save(box.Host(ref)));
    ASSERT_TRUE(box.WriteFile(ref + ".inf", inf));
    RunJob(ref);
    const std::string refNav = box.ReadFile(ref + ".nav");
    ASSERT_FALSE(refNav.empty());

    // The same stream across 4 GiB, null packets at the start for the
    // packet-size test, a hole in between.
    const uint64_t base = (k4GiB - w.data.size() / 2) / c.unit * c.unit;
    const uint64_t size = base + w.data.size();
    tsw::Writer lead(c.unit);
    while (lead.PacketCount() < 200) lead.NullPacket();
    const std::string big = "/mnt/hd/DataFiles/Big.rec";
    ASSERT_TRUE(sparse::Write(box.Host(big), size, {{0, lead.data}, {base, w.data}}));
    ASSERT_TRUE(box.WriteFile(big + ".inf", inf));
    RunPolled(big, size, c.unit);
    EXPECT_EQ(Shared64(ThreadCommMvt.FileSize), size);
    EXPECT_EQ(Shared64(ThreadCommMvt.FilePosition), size);
    EXPECT_EQ(ThreadCommMvt.Is192, c.unit == 192 ? 1 : 0);
    EXPECT_EQ(ThreadCommMvt.IsHD, c.hd ? 1 : 0);
    uint64_t processed = 0;
    FinishNavJob(big.c_str(), TAP_GetTick(), TAP_GetTick(), &processed);
    EXPECT_EQ(processed, size);
    EXPECT_NE(std::string::npos, ReadLog(box).find("  ...Size=4.0 GB"));

    // Record by record: the position is the reference's plus base; with the
    // reference's position put back, every other byte is the same.
    std::string bigNav = box.ReadFile(big + ".nav");
    ASSERT_EQ(bigNav.size(), refNav.size());
    const size_t recSize = c.hd ? HDNAV_SIZE : SDNAV_SIZE;
    const int hi = c.hd ? HDNAV_AUPOSHIGH : SDNAV_PICPOSHIGH;
    const int lo = c.hd ? HDNAV_AUPOSLOW : SDNAV_PICPOSLOW;
    int below = 0, above = 0;
    for (size_t at = 0; at + recSize <= bigNav.size(); at += recSize) {
      SCOPED_TRACE(at / recSize);
      byte *b = (byte *)&bigNav[at];
      const byte *a = (const byte *)&refNav[at];
      const uint64_t posA = (uint64_t)GetLE32(a + hi) << 32 | GetLE32(a + lo);
      const uint64_t posB = (uint64_t)GetLE32(b + hi) << 32 | GetLE32(b + lo);
      EXPECT_EQ(posB, posA + base);
      (posB < k4GiB ? below : above)++;
      memcpy(b + hi, a + hi, 4);
      memcpy(b + lo, a + lo, 4);
    }
    EXPECT_EQ(bigNav, refNav);
    // Pictures on both sides of the mark.
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
  }
}

}  // namespace
