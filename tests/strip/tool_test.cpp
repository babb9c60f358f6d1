// The stand-in stripping tool on its own: what each option removes, the
// six-byte progress records, the side files it carries along, its failures,
// and on an ffmpeg-made recording that ffprobe still decodes the same pictures.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/strip/striptest.h"
#include "tests/support/boxhost.h"
#include "tests/support/ffstreams.h"

namespace {

// Runs the built tool with args; its stdout and stderr go to the given files.
// Returns the exit status, or -1 for an abnormal end.
int RunTool(const std::vector<std::string> &args, const std::string &out, const std::string &err) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char *> argv;
    std::string name = "Trimwell";
    argv.push_back(&name[0]);
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // The child leaves with _exit so that it neither flushes stdio buffers copied from the test
    // process nor runs its exit handlers. 99 and 98 lie outside the statuses 0 to 3 expected of
    // the tool, so a failed redirect or start is not taken for a result.
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(99);
    std::string tool = BuiltTool();
    execv(tool.c_str(), argv.data());
    _exit(98);
  }
  int status = 0;
  // A failed fork is tested first, so waitpid is never called with -1, which would wait for any
  // child.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The percentages of a stream of six-byte records; -1 entries for bad records.
std::vector<int> Records(const std::string &err) {
  std::vector<int> out;
  for (size_t i = 0; i + 6 <= err.size(); i += 6) {
    std::string r = err.substr(i, 6);
    // A good record has the percentage in three places, then '%', CR and LF, as in "100%\r\n".
    // atoi stops at the '%'.
    out.push_back(r.substr(4) == "\r\n" && r[3] == '%' ? atoi(r.c_str()) : -1);
  }
  // Leftover bytes of a cut record add a -1, so a stream that breaks off cannot end on a valid
  // 100.
  if (err.size() % 6) out.push_back(-1);
  return out;
}

class ToolTest : public BoxHostTest {
 protected:
  // The tool runs as a process of its own and gets host paths, so the box folder is created and
  // its host path returned.
  std::string Dir() {
    box.MakeDir("/work");
    return box.Host("/work");
  }
};

struct OptionCase {
  const char *name;
  std::vector<std::string> options;
  bool filler, epg, teletext, subtitles;  // removed
};
// Both teletext streams have type 0x06 in the PMT and differ in PID and descriptor: -t drops both,
// while -tt must keep the one with the subtitle page.
static const OptionCase kOptionCases[] = {
    {"filler only", {"-s"}, true, false, false, false},
    {"filler and EPG", {"-s", "-e"}, true, true, false, false},
    {"teletext", {"-s", "-t"}, true, false, true, true},
    {"teletext, subtitles kept", {"-s", "-tt"}, true, false, true, false},
    {"everything", {"-s", "-e", "-t"}, true, true, true, true},
    {"nothing asked", {}, false, false, false, false},
};

// Each option set runs on plain 188-byte packets and on 192-byte units. The counts before
// stripping must be above 0, or a removal would be proved by packets that were never there.
TEST_F(ToolTest, EachOptionRemovesItsPacketsAndKeepsTheRest) {
  const std::string dir = Dir();
  for (int unit : {188, 192}) {
    const std::string input = StripTestStream(unit, 3000);
    const auto before = PidCounts(input, unit);
    ASSERT_GT(before.at(kNullPid), 0);
    ASSERT_GT(before.at(kEitPid), 0);
    ASSERT_GT(before.at(kTeletextPid), 0);
    ASSERT_GT(before.at(kSubtitlePid), 0);
    ASSERT_TRUE(WriteWhole(dir + "/in.rec", input));
    for (const OptionCase &c : kOptionCases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(unit));
      std::vector<std::string> args = c.options;
      args.push_back(dir + "/in.rec");
      args.push_back(dir + "/out.rec");
      ASSERT_EQ(0, RunTool(args, dir + "/stdout", dir + "/stderr"));
      const std::string output = ReadWhole(dir + "/out.rec");
      auto after = PidCounts(output, unit);
      ASSERT_FALSE(after.empty());
      auto removed = [&](uint16_t pid, bool gone) {
        // A PID that is gone has no entry in the map, and at() would throw for it, so a missing
        // entry counts as 0.
        EXPECT_EQ(gone ? 0 : before.at(pid), after.count(pid) ? after.at(pid) : 0) << pid;
      };
      removed(kNullPid, c.filler);
      removed(kEitPid, c.epg);
      removed(kTeletextPid, c.teletext);
      removed(kSubtitlePid, c.subtitles);
      // Video, PAT (PID 0) and PMT must keep their full count whatever the options.
      removed(kVideoPid, false);
      removed(0, false);
      removed(kPmtPid, false);
      // Packets that stay keep their order and bytes: the video packets of
      // input and output are the same sequence.
      std::string videoIn, videoOut;
      for (const auto *pair : {&input, &output}) {
        std::string &v = pair == &input ? videoIn : videoOut;
        for (size_t pos = 0; pos < pair->size(); pos += (size_t)unit) {
          const unsigned char *p = (const unsigned char *)pair->data() + pos + unit - 188;
          // The PID is read behind the prefix, but the whole unit is collected, so in 192-byte
          // units the 4 prefix bytes must survive as well.
          if (((p[1] & 0x1F) << 8 | p[2]) == kVideoPid) v.append(pair->data() + pos, (size_t)unit);
        }
      }
      // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing two long binary strings.
      EXPECT_TRUE(videoIn == videoOut);
      std::vector<int> progress = Records(ReadWhole(dir + "/stderr"));
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(100, progress.back());
      // Percentages must rise strictly, so a repeated value fails. The check for 0 or more catches
      // a -1 from Records in any place but the last, which was compared with 100 above.
      for (size_t i = 1; i < progress.size(); i++) {
        EXPECT_LT(progress[i - 1], progress[i]);
        EXPECT_GE(progress[i - 1], 0);
      }
    }
  }
}

TEST_F(ToolTest, HeaderIsMarkedStrippedAndSubtitlesGoAlong) {
  const std::string dir = Dir();
  ASSERT_TRUE(WriteWhole(dir + "/Film.rec", StripTestStream(188, 500)));
  std::string inf(2128, '\x11');
  inf[7] = (char)0x0B;  // scanned, do-not-scan and to-be-stripped set
  ASSERT_TRUE(WriteWhole(dir + "/Film.rec.inf", inf));
  ASSERT_TRUE(WriteWhole(dir + "/Film.srt", "1\n00:00:01,000 --> 00:00:02,000\nHallo\n"));
  ASSERT_TRUE(WriteWhole(dir + "/Film.rec.nav", std::string(64, '\x01')));
  ASSERT_EQ(0, RunTool({"-s", dir + "/Film.rec", dir + "/Film_strip.rec"}, dir + "/o", dir + "/e"));
  std::string stripped = ReadWhole(dir + "/Film_strip.rec.inf");
  ASSERT_EQ(inf.size(), stripped.size());
  // 0x0B is binary 1011 and 0x07 is 0111: bit 3 is cleared, bit 2 is set and the two low bits
  // stay. The next two checks require every other byte to be unchanged.
  EXPECT_EQ(0x07, (unsigned char)stripped[7]);  // stripped set, to-be-stripped cleared
  EXPECT_EQ(inf.substr(8), stripped.substr(8));
  EXPECT_EQ(inf.substr(0, 7), stripped.substr(0, 7));
  EXPECT_EQ(ReadWhole(dir + "/Film.srt"), ReadWhole(dir + "/Film_strip.srt"));
  // Positions in a nav no longer hold after stripping: none is written.
  EXPECT_NE(0, access((dir + "/Film_strip.rec.nav").c_str(), F_OK));
}

// A null input leaves IN missing, while "" creates an empty file, so the argument errors are
// tested with an input that exists. "STREAM" is replaced by a generated recording.
struct FailCase {
  const char *name;
  std::vector<std::string> args;  // "IN" and "OUT" stand for the paths
  const char *input;              // written to IN unless null
  int status;
};
// The statuses fall into groups: 1 for bad arguments, 2 for an input that is missing or no stream,
// 3 for an output that cannot be created.
static const FailCase kFailCases[] = {
    {"input missing", {"-s", "IN", "OUT"}, nullptr, 2},
    {"not a stream", {"-s", "IN", "OUT"}, "this is no transport stream at all, just text....", 2},
    {"unknown option", {"-s", "-x", "IN", "OUT"}, "", 1},
    {"output missing", {"-s", "IN"}, "", 1},
    {"output folder missing", {"-s", "IN", "OUT/none/out.rec"}, "STREAM", 3},
};

TEST_F(ToolTest, FailuresEndWithANonZeroStatusAndNoOutput) {
  const std::string dir = Dir();
  for (const FailCase &c : kFailCases) {
    SCOPED_TRACE(c.name);
    // Files of the previous case would spoil this one: "input missing" needs IN gone, and an old
    // output would fail the check at the end.
    unlink((dir + "/in.rec").c_str());
    unlink((dir + "/out.rec").c_str());
    if (c.input) {
      std::string data = std::string(c.input) == "STREAM" ? StripTestStream(188, 100) : c.input;
      ASSERT_TRUE(WriteWhole(dir + "/in.rec", data));
    }
    std::vector<std::string> args;
    for (std::string a : c.args) {
      // rfind with position 0 tests for a prefix. The rest of the argument is kept, so
      // "OUT/none/out.rec" becomes a path below out.rec, which does not exist.
      if (a.rfind("IN", 0) == 0) a = dir + "/in.rec" + a.substr(2);
      if (a.rfind("OUT", 0) == 0) a = dir + "/out.rec" + a.substr(3);
      args.push_back(a);
    }
    EXPECT_EQ(c.status, RunTool(args, dir + "/o", dir + "/e"));
    EXPECT_NE(0, access((dir + "/out.rec").c_str(), F_OK));
    EXPECT_FALSE(ReadWhole(dir + "/o").empty());  // says why in its log
  }
}

TEST_F(ToolTest, FfmpegRecordingLosesFillerAndEpgButNoPicture) {
  // The mux rate of 3M is far above the 1M video, so ffmpeg pads the stream with null packets, the
  // filler to be removed. Three seconds at 25 frames give about 75 pictures.
  const std::string src = FfStream(
      "strip_cbr_sd",
      "-f lavfi -i testsrc=size=352x288:rate=25:duration=3 -f lavfi -i sine=duration=3 "
      "-c:v mpeg2video -b:v 1M -g 12 -c:a mp2 -muxrate 3M",
      188);
  ASSERT_FALSE(src.empty());
  const std::string dir = Dir();
  // tsmod, run on the ffmpeg file, writes the recording with EIT packets in it; the asserts below
  // make sure that both kinds are there to be removed.
  const std::string tsmod = std::string(MORVANTIDE_BIN_DIR) + "/tsmod '" + src + "' '" + dir +
                            "/in.rec' --event 7 --start '2026-12-22 10:00:00' --duration "
                            "00:30:00 --name Film --eit-count 6 --eit-interval 200 >/dev/null";
  ASSERT_EQ(0, system(tsmod.c_str()));
  const auto before = PidCounts(ReadWhole(dir + "/in.rec"), 188);
  ASSERT_GT(before.count(kNullPid) ? before.at(kNullPid) : 0, 0);
  ASSERT_GT(before.count(kEitPid) ? before.at(kEitPid) : 0, 0);
  ASSERT_EQ(0, RunTool({"-s", "-e", dir + "/in.rec", dir + "/out.rec"}, dir + "/o", dir + "/e"));
  const auto after = PidCounts(ReadWhole(dir + "/out.rec"), 188);
  EXPECT_EQ(0u, after.count(kNullPid));
  EXPECT_EQ(0u, after.count(kEitPid));
  // With -count_frames ffprobe decodes the video stream and counts what it gets, so damaged
  // pictures can lower the number. If ffprobe gives no number the result is -1.
  auto frames = [](const std::string &path) {
    std::string cmd = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                      "stream=nb_read_frames -of csv=p=0 '" + path + "' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    int n = -1;
    if (p && fscanf(p, "%d", &n) != 1) n = -1;
    if (p) pclose(p);
    return n;
  };
  const int framesIn = frames(dir + "/in.rec");
  // Without this lower bound, two failed ffprobe runs would compare equal at -1 and pass.
  EXPECT_GT(framesIn, 50);
  EXPECT_EQ(framesIn, frames(dir + "/out.rec"));
}

}  // namespace
