// The nav job as the state machine runs it: a real thread started with the
// settings, polled through ThreadRunning, stopped on request, and the
// statistics, flags and the move of an encrypted recording afterwards.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include "app/Settings.h"
#include "nav/MvtSubs.h"
#include "tests/nav/navtest.h"

namespace {

const char *const kRec = "/mnt/hd/DataFiles/Krimi.rec";
const std::string kInf = std::string(kRec) + ".inf";
const std::string kNav = std::string(kRec) + ".nav";
constexpr uint16_t kVideoPid = 0x0200;
constexpr int kScanFlagsOffset = 7;  // mvt_HasBeenScanned is bit 0

// What the writer put into a recording, as it counted while writing.
struct Written {
  uint32_t videoPackets = 0;
  uint32_t otherPackets = 0;
  uint64_t bytes = 0;
};

// An SD recording of n pictures; scrambled[i] marks picture i's packets.
void WriteRecording(const BoxRoot &box, int pictures, uint8_t cryptByte,
                    const std::vector<int> &scrambled = {}, Written *written = nullptr) {
  tsw::Writer w(188);
  tsw::StreamSpec spec;
  spec.videoPid = kVideoPid;
  spec.pictures = pictures;
  ASSERT_EQ(pictures, tsw::WriteSimpleStream(w, spec));
  if (written) {
    written->videoPackets = w.PacketsOf(kVideoPid);
    written->otherPackets = w.PacketCount() - written->videoPackets;
    written->bytes = w.Size();
  }
  if (!scrambled.empty()) {
    int pes = -1;
    for (size_t at = 0; at + 188 <= w.data.size(); at += 188) {
      uint8_t *p = &w.data[at];
      if ((((p[1] & 0x1F) << 8) | p[2]) != kVideoPid) continue;
      if (p[1] & 0x40) pes++;
      for (int s : scrambled) {
        if (s == pes) p[3] |= 0x80;
      }
    }
  }
  ASSERT_TRUE(w.Save(box.Host(kRec)));
  ASSERT_TRUE(box.WriteFile(kInf, MakeInf(kVideoPid, 0x02, cryptByte)));
}

// Polls like the state machine until the thread has ended.
void WaitForThread() {
  while (ThreadCommMvt.ThreadRunning.load()) sched_yield();
}

class NavThread : public NavBoxTest {
 protected:
  void SetUp() override {
    NavBoxTest::SetUp();
    savedQuorrel = QuorrelEnabled;
    savedStart = IgnoreCryptedPacketsStartms;
    savedBlock = IgnoreCryptedPacketsms;
    savedKeep = KeepOrigNav;
  }
  void TearDown() override {
    QuorrelEnabled = savedQuorrel;
    IgnoreCryptedPacketsStartms = savedStart;
    IgnoreCryptedPacketsms = savedBlock;
    KeepOrigNav = savedKeep;
  }
  int savedQuorrel = 0, savedStart = 0, savedBlock = 0, savedKeep = 0;
};

TEST_F(NavThread, StopRequestLeavesNothingBehind) {
  WriteRecording(box, 3000, 3);
  ASSERT_TRUE(box.WriteFile(kNav, "old nav"));
  const std::string infBefore = box.ReadFile(kInf);
  pthread_t id;
  ASSERT_EQ(1, StartNavThread(kRec, &id));
  // A key press slows the thread down; stop it once it is inside the file.
  ThreadCommMvt.PauseUntilTick.store(1);
  while (Shared64(ThreadCommMvt.FilePosition) == 0 && ThreadCommMvt.ThreadRunning.load()) {
    sched_yield();
  }
  StopNavThread();
  EXPECT_EQ(0, ThreadCommMvt.ThreadRunning.load());
  EXPECT_LT(Shared64(ThreadCommMvt.FilePosition), Shared64(ThreadCommMvt.FileSize));
  EXPECT_EQ("old nav", box.ReadFile(kNav));
  EXPECT_FALSE(box.Exists(kNav + ".Mvt"));
  EXPECT_EQ(infBefore, box.ReadFile(kInf));  // flags untouched
  EXPECT_NE(std::string::npos, ReadLog(box).find("MVT thread will be stopped"));
}

TEST_F(NavThread, FinishedJobLogsStatisticsAndConfirmsTheFlags) {
  Written written;
  WriteRecording(box, 250, 1, {}, &written);  // marked crypted, but the stream is clear
  IgnoreCryptedPacketsms = 1000;
  pthread_t id;
  ASSERT_EQ(1, StartNavThread(kRec, &id));
  int display = 1;
  dword next = 0;
  char last[24] = "";
  uint64_t processedBefore = 1000;
  uint64_t processed = processedBefore;
  while (ThreadCommMvt.ThreadRunning.load()) {
    NavJobProgress(TAP_GetTick() + 1, &display, &next, last, 64ull << 20, processed);
    sched_yield();
  }
  NavJobProgress(TAP_GetTick() + 1, &display, &next, last, 64ull << 20, processed);
  EXPECT_EQ(0, display);  // the size line was logged
  // The job's counts are the writer's, and so are the log's.
  EXPECT_EQ(written.videoPackets, ThreadCommMvt.VideoPackets);
  EXPECT_EQ(written.otherPackets, ThreadCommMvt.OtherPackets);
  const uint32_t video = written.videoPackets;
  const uint32_t other = written.otherPackets;
  const uint32_t playMs = (ThreadCommMvt.LastPTS - ThreadCommMvt.FirstPTS) / 45;
  const uint64_t position = written.bytes;  // read to the end
  EXPECT_EQ(position, Shared64(ThreadCommMvt.FilePosition));
  EXPECT_EQ(0, FinishNavJob(kRec, TAP_GetTick(), TAP_GetTick(), &processed));
  EXPECT_EQ(processedBefore + position, processed);
  EXPECT_EQ(0u, ThreadCommMvt.VideoPackets);  // record cleared for the next job

  std::string inf = box.ReadFile(kInf);
  EXPECT_EQ(2, InfCryptByte(inf));  // clear now
  EXPECT_EQ(1, inf[kScanFlagsOffset] & 1);
  std::string log = ReadLog(box);
  char line[200];
  snprintf(line, sizeof line, "  ...Play time: %ss", GetTimeString(0, playMs));
  EXPECT_NE(std::string::npos, log.find(line)) << log;
  snprintf(line, sizeof line, "  ...Processed packets: %u, ", video);
  EXPECT_NE(std::string::npos, log.find(line)) << log;
  // No time has passed on the simulated clock: speed and ratio are 0.
  EXPECT_NE(std::string::npos, log.find(", 0 MB/min, Ratio=0.0x")) << log;
  snprintf(line, sizeof line, "  ...Unprocessed packets: %u, ", other);
  EXPECT_NE(std::string::npos, log.find(line)) << log;
  EXPECT_NE(std::string::npos, log.find("  ...Size=")) << log;
  EXPECT_EQ(std::string::npos, log.find("  ...failed to create the nav.")) << log;
  EXPECT_TRUE(box.Exists(kNav));
}

// A job that ends before the end of the recording: the thread logs why, the
// state machine logs the job as failed, and neither the statistics nor a
// confirmed crypt flag follow; the old nav stays.
TEST_F(NavThread, JobThatEndsEarlyIsLoggedAsFailed) {
  enum Damage { NO_VIDEO, DANGLING_LINK, FOLDER_AS_TEMPORARY_NAV };
  struct Case {
    const char *name;
    Damage damage;
    const char *reason;  // the thread's line
  };
  static const Case kCases[] = {
      {"no video stream", NO_VIDEO, "  ...found video stream at PID 0x0000"},
      {"recording cannot be opened", DANGLING_LINK,
       "  ...failed to open the rec file '/mnt/hd/DataFiles/Krimi.rec'"},
      {"temporary nav cannot be created", FOLDER_AS_TEMPORARY_NAV,
       "  ...failed to open the nav file '/mnt/hd/DataFiles/Krimi.rec.nav.Mvt'"},
  };
  const std::string kFailed = "  ...failed to create the nav.";
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    BoxRoot fresh;
    PrepareBox(fresh);
    WriteRecording(fresh, 250, 1);  // marked crypted: a confirmation would clear it
    if (c.damage == NO_VIDEO) {
      tsw::Writer w(188);
      tsw::StreamSpec spec;
      spec.withVideo = false;
      tsw::WriteSimpleStream(w, spec);
      ASSERT_TRUE(w.Save(fresh.Host(kRec)));
      ASSERT_TRUE(fresh.WriteFile(kInf, MakeInf(0, 0x02, 1)));
    } else if (c.damage == DANGLING_LINK) {
      ASSERT_EQ(0, unlink(fresh.Host(kRec).c_str()));
      ASSERT_EQ(0, symlink("/nonexistent/target", fresh.Host(kRec).c_str()));
    } else {
      fresh.MakeDir(kNav + ".Mvt");
    }
    ASSERT_TRUE(fresh.WriteFile(kNav, "old nav"));
    const std::string infBefore = fresh.ReadFile(kInf);
    pthread_t id;
    ASSERT_EQ(1, StartNavThread(kRec, &id));
    WaitForThread();
    uint64_t processed = 0;
    EXPECT_EQ(0, FinishNavJob(kRec, TAP_GetTick(), TAP_GetTick(), &processed));

    const std::string log = ReadLog(fresh);
    const size_t reason = log.find(c.reason);
    ASSERT_NE(std::string::npos, reason) << log;
    EXPECT_NE(std::string::npos, log.find(kFailed, reason)) << log;
    EXPECT_EQ(std::string::npos, log.find("  ...Play time: ")) << log;
    EXPECT_EQ(std::string::npos, log.find("  ...Processed packets: ")) << log;
    EXPECT_EQ(std::string::npos, log.find("  ...Unprocessed packets: ")) << log;
    const std::string inf = fresh.ReadFile(kInf);
    EXPECT_EQ(InfCryptByte(infBefore), InfCryptByte(inf));
    EXPECT_EQ("old nav", fresh.ReadFile(kNav));
    EXPECT_EQ(0u, ThreadCommMvt.VideoPackets);  // record cleared for the next job
  }
}

TEST_F(NavThread, EncryptedRecordingGoesToAutoDescrambleWithItsSidecars) {
  struct Case {
    const char *name;
    int quorrel;
    bool folder;  // the auto-descramble folder is there
    const char *logLine;
    const char *failureLine;  // nullptr: moved, or no move due
  };
  static const Case kCases[] = {
      {"Quorrel on", 1, true, "  ...file contains encrypted packets. Moving to AutoDescramble.", nullptr},
      {"Quorrel off", 0, true, "  ...file contains encrypted packets. Stopping scan.", nullptr},
      // Not moved: told, and left unscanned so that the next run moves it.
      {"no folder to move to", 1, false,
       "  ...file contains encrypted packets. Moving to AutoDescramble.",
       "  ...'/mnt/hd/DataFiles/AutoDescramble' is not a real folder: not moved"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    BoxRoot fresh;
    PrepareBox(fresh);
    if (c.folder) fresh.MakeDir("/mnt/hd/DataFiles/AutoDescramble");
    std::vector<int> block;
    for (int i = 100; i < 160; i++) block.push_back(i);  // 2.4 s, more than tolerated
    WriteRecording(fresh, 250, 0, block);
    ASSERT_TRUE(fresh.WriteFile(kNav, "old nav"));
    QuorrelEnabled = c.quorrel;
    IgnoreCryptedPacketsStartms = 0;
    IgnoreCryptedPacketsms = 1000;
    pthread_t id;
    ASSERT_EQ(1, StartNavThread(kRec, &id));
    WaitForThread();
    EXPECT_EQ(1, ThreadCommMvt.EncryptionAbort);
    uint64_t processed = 0;
    EXPECT_EQ(1, FinishNavJob(kRec, TAP_GetTick(), TAP_GetTick(), &processed));
    EXPECT_NE(std::string::npos, ReadLog(fresh).find(c.logLine));
    const bool moved = c.quorrel && !c.failureLine;
    if (c.failureLine) { EXPECT_NE(std::string::npos, ReadLog(fresh).find(c.failureLine)); }
    const std::string dir = moved ? "/mnt/hd/DataFiles/AutoDescramble/" : "/mnt/hd/DataFiles/";
    EXPECT_EQ(moved, !fresh.Exists(kRec));
    EXPECT_TRUE(fresh.Exists(dir + "Krimi.rec"));
    std::string inf = fresh.ReadFile(dir + "Krimi.rec.inf");
    EXPECT_EQ(1, InfCryptByte(inf));
    EXPECT_EQ(c.failureLine ? 0 : 1, inf[kScanFlagsOffset] & 1);
    EXPECT_EQ("old nav", fresh.ReadFile(dir + "Krimi.rec.nav"));
    EXPECT_FALSE(fresh.Exists(dir + "Krimi.rec.nav.Mvt"));
  }
}

}  // namespace
