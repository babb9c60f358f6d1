// Whole runs with the stripping tool installed: recordings flagged for it are
// stripped after their nav job (or alone), the stripped file takes the
// recording's place with its header marked; a stop request during a run kills
// the tool and leaves the recording as it was.
#include <gtest/gtest.h>
#include <ctype.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "tests/e2e/e2e_run.h"
#include "tests/strip/striptest.h"
#include "tests/support/ffstreams.h"

namespace {

constexpr word kFfVideoPid = 0x100, kFfAudioPid = 0x101, kFfPmtPid = 0x1000;  // ffmpeg's PIDs
const char kTool[] = "/mnt/hd/ProgramFiles/Trimwell";
const char kToolLog[] = "/mnt/hd/ProgramFiles/Settings/Clipwright/Trimwell.log";

// A clear SD recording's header in the satellite TMS layout; scanFlags goes
// into its scan-flag byte.
std::string Header(byte scanFlags) {
  static RecHeaderInfo info;
  memset(&info, 0, sizeof info);
  info.StartTime = (dword)61394 << 16 | 20 << 8 | 15;  // 2026-12-20 20:15
  info.DurationMin = 1;
  info.ServiceType = 0;
  info.ServiceID = 1;
  info.PMTPID = kFfPmtPid;
  info.PCRPID = kFfVideoPid;
  info.VideoPID = kFfVideoPid;
  info.AudioPID = kFfAudioPid;
  info.VideoStreamType = 0x02;
  info.AudioStreamType = 0x03;
  snprintf(info.ServiceName, sizeof info.ServiceName, "%s", "Test TV");
  snprintf(info.EventName, sizeof info.EventName, "%s", "Test");
  std::vector<byte> buffer(RECHEADER_BUFFER_SIZE);
  EXPECT_EQ(1, HDD_EncodeRECHeader(buffer.data(), &info, ST_TMSS));
  std::string inf((const char *)buffer.data(), INF_SIZE);
  inf[7] = (char)scanFlags;
  return inf;
}

// An ffmpeg recording with filler (constant mux rate) and EIT sections.
std::string FillerStream(const std::string &dir) {
  const std::string src = FfStream(
      "strip_e2e_sd",
      "-f lavfi -i testsrc2=size=352x288:rate=25:duration=4 -f lavfi -i sine=duration=4 "
      "-c:v mpeg2video -b:v 1M -g 12 -bf 2 -c:a mp2 -muxrate 3M",
      188);
  if (src.empty()) return "";
  const std::string out = dir + "/strip_e2e_eit.ts";
  const std::string cmd = std::string(MORVANTIDE_BIN_DIR) + "/tsmod '" + src + "' '" + out +
                          "' --event 9 --start '2026-12-20 20:15:00' --duration 00:30:00 "
                          "--name Film --eit-count 8 --eit-interval 300 >/dev/null";
  if (system(cmd.c_str()) != 0) return "";
  return ReadWhole(out);
}

class StripRun : public E2eRun {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    PutLanguageFile();
    PutBusybox();
    PutFile(kTool, ReadWhole(BuiltTool()));  // hasTrimwell makes it executable
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Clipwright"));
    stream = FillerStream(box.root());
    ASSERT_FALSE(stream.empty());
  }
  void TearDown() override { unsetenv("TRIMWELL_PACE_MS"); }
  std::string stream;
};

// Processes whose command line holds text.
int ProcessesWith(const std::string &text) {
  int n = 0;
  DIR *d = opendir("/proc");
  if (!d) return -1;
  while (struct dirent *e = readdir(d)) {
    if (!isdigit((unsigned char)e->d_name[0])) continue;
    std::string cmdline = ReadWhole(std::string("/proc/") + e->d_name + "/cmdline");
    if (cmdline.find(text) != std::string::npos) n++;
  }
  closedir(d);
  return n;
}

long Count(const std::map<uint16_t, long> &m, uint16_t pid) {
  auto it = m.find(pid);
  return it == m.end() ? 0 : it->second;
}

TEST_F(StripRun, FlaggedRecordingsAreStrippedInPlace) {
  const auto before = PidCounts(stream, 188);
  ASSERT_GT(Count(before, kNullPid), 0);
  ASSERT_GT(Count(before, kEitPid), 0);
  struct Rec {
    const char *path;
    bool withNav;
    const char *flags;  // of its process-list line
  };
  static const Rec kRecs[] = {
      {"/mnt/hd/DataFiles/Film.rec", true, "08"},
      {"/mnt/hd/DataFiles/Series/News 1.rec", false, "0a"},
  };
  for (const Rec &r : kRecs) {
    PutFile(r.path, stream);
    PutFile(std::string(r.path) + ".inf", Header(0));
    if (r.withNav) PutFile(std::string(r.path) + ".nav", std::string(32 * 100, '\x01'));
  }
  PutSettings(
      "[Morvantide]\r\nTrimwellEnabled=2\r\nTrimwellStripEPG=1\r\nTrimwellStripTeletext=1\r\n"
      "TrimwellKeepSubtitles=1\r\n");
  ASSERT_EQ(0, Run("", {"--max-seconds", "200"})) << runOutput;
  EXPECT_EQ("true", Report(kRepTapExit));
  // The recordings come in the order find gives them.
  ExpectLogInOrder({"Trimwell is available", "Now 08 /mnt/hd/DataFiles/Film.rec",
                    "  ...Stripping (filler, EPG, TTX, subtitle->.srt)"});
  ExpectLogInOrder({"Trimwell is available", "Now 0a /mnt/hd/DataFiles/Series/News 1.rec",
                    "  ...Play time: 00:00:03.880s",
                    "  ...Stripping (filler, EPG, TTX, subtitle->.srt)"});
  const std::string toolLog = box.ReadFile(kToolLog);
  for (const Rec &r : kRecs) {
    SCOPED_TRACE(r.path);
    const std::string rec = r.path;
    const auto after = PidCounts(box.ReadFile(rec), 188);
    EXPECT_EQ(0, Count(after, kNullPid));
    EXPECT_EQ(0, Count(after, kEitPid));
    EXPECT_EQ(Count(before, kFfVideoPid), Count(after, kFfVideoPid));
    const std::string inf = box.ReadFile(rec + ".inf");
    ASSERT_EQ((size_t)INF_SIZE, inf.size());
    EXPECT_EQ(0x04, inf[7] & 0x04);  // marked stripped
    std::string strip = rec.substr(0, rec.size() - 4) + "_strip.rec";
    EXPECT_FALSE(box.Exists(strip));
    EXPECT_FALSE(box.Exists(strip + ".inf"));
    std::string arg = box.Host(rec);
    if (arg.find(' ') != std::string::npos) arg = "\"" + arg + "\"";
    EXPECT_NE(std::string::npos, toolLog.find("Called:  Trimwell -s -e -tt " + arg + " ")) << toolLog;
  }
  // A second run finds both stripped: no strip again.
  ASSERT_EQ(0, Run("", {"--max-seconds", "200"})) << runOutput;
  for (const std::string &l : LogLines()) {
    EXPECT_EQ(std::string::npos, l.find("  ...Stripping")) << l;
  }
}

TEST_F(StripRun, StopRequestDuringAStripKillsTheTool) {
  const std::string rec = "/mnt/hd/DataFiles/Film.rec";
  PutSettings("[Morvantide]\r\nTrimwellEnabled=2\r\nTrimwellStripTeletext=1\r\n");
  // Slowed down so that it still runs when the request comes.
  setenv("TRIMWELL_PACE_MS", "1500", 1);
  struct Case {
    const char *name;
    const char *script;
    const char *taken;  // logged when the request is taken
  };
  // Key 3 of the open quick menu is its stop-now line.
  static const Case kCases[] = {
      {"stop event", "5.0 stop 0\n", "Shutdown request from user or firmware. Terminating"},
      {"terminate message", "5.0 tapcom 0\n", "Shutdown request via TAPCOM. Terminating"},
      {"quick menu stop now", "0.5 key 0x1001C\n5.0 key 0x10003\n", "Stopped by user"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    PutFile(rec, stream);
    PutFile(rec + ".inf", Header(0));
    PutFile(rec + ".nav", std::string(32 * 100, '\x01'));
    // A clock of the PC's speed: the tool paces itself in real time.
    ASSERT_EQ(0, Run(c.script, {"--speed", "1", "--max-seconds", "100"})) << runOutput;
    EXPECT_EQ("true", Report(kRepTapExit));
    ExpectLogInOrder({"Now 08 " + rec, "  ...Stripping (filler, TTX)", c.taken});
    // No process of this box root's tool is left.
    EXPECT_EQ(0, ProcessesWith(box.Host(rec)));
    EXPECT_TRUE(stream == box.ReadFile(rec));
    EXPECT_FALSE(box.Exists("/mnt/hd/DataFiles/Film_strip.rec"));
    EXPECT_EQ(0x00, box.ReadFile(rec + ".inf")[7]);
  }
}

TEST_F(StripRun, StopAfterThisRecordingHoldsForAStrip) {
  static const char *const kRecs[] = {"/mnt/hd/DataFiles/A.rec", "/mnt/hd/DataFiles/B.rec"};
  for (const char *r : kRecs) {
    PutFile(r, stream);
    PutFile(std::string(r) + ".inf", Header(0));
    PutFile(std::string(r) + ".nav", std::string(32 * 100, '\x01'));
  }
  PutSettings("[Morvantide]\r\nTrimwellEnabled=2\r\n");
  setenv("TRIMWELL_PACE_MS", "700", 1);
  // While the first recording is stripped: quick menu, its stop-after-this
  // line, then close the menu and the window.
  ASSERT_EQ(0, Run("1.5 key 0x1001C\n2.0 key 0x10002\n2.5 key 0x10017\n3.0 key 0x10017\n",
                   {"--speed", "1", "--max-seconds", "100"}))
      << runOutput;
  EXPECT_EQ("true", Report(kRepTapExit));
  int started = 0, stripped = 0;
  for (const std::string &l : LogLines()) {
    started += l.rfind("Now 08 ", 0) == 0;
    stripped += l == "  ...Stripping (filler)";
  }
  EXPECT_EQ(1, started);
  EXPECT_EQ(1, stripped);
  int changed = 0;
  for (const char *r : kRecs) changed += !(stream == box.ReadFile(r));
  EXPECT_EQ(1, changed);
}

}  // namespace
