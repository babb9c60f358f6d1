// What scripts/repair-disk shows while it works: on a terminal (a
// pseudo-terminal here) the plug-in's log lines with one status line kept
// below them; through a pipe plain lines only. The status line itself, fed
// with log lines and nav positions at known times, tells the step, the
// recording i of n with its name and size, the nav job's progress and speed
// and the time since the start, within the terminal's width.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e_repair/repair_run.h"
#include "tests/recover/rcntest.h"
#include "tools/repairdisk/progress.h"

namespace {

const char kWipe[] = "\r\033[K";

// The status lines drawn: each is the text a wipe takes away again, from the
// last line end (or wipe) before it.
std::vector<std::string> StatusLines(const std::string &out) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = out.find(kWipe); at != std::string::npos; at = out.find(kWipe, from)) {
    std::string piece = out.substr(from, at - from);
    size_t nl = piece.find_last_of('\n');
    if (nl != std::string::npos) piece.erase(0, nl + 1);
    if (!piece.empty()) lines.push_back(piece);
    from = at + sizeof kWipe - 1;
  }
  return lines;
}

TEST(RepairTerminal, StatusLineOnATerminalPlainLinesOtherwise) {
  const std::string stream = RcnStream(false, 188);
  ASSERT_FALSE(stream.empty());
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    TestFolder folder;
    const std::string disk = folder.path() + "/disk";
    ASSERT_EQ(0, mkdir(disk.c_str(), 0755));
    ASSERT_EQ(0, mkdir((disk + "/DataFiles").c_str(), 0755));
    for (const char *name : {"First.rec", "Second.rec"})
      ASSERT_TRUE(CopyFile(stream, disk + "/DataFiles/" + name));
    const RepairResult r = RunRepair({disk}, terminal);
    ASSERT_EQ(3, r.status) << r.out << r.err;  // both too short for a header

    // The log lines come either way, and the summary after them.
    for (const char *told : {"Processing 02 /mnt/hd/DataFiles/First.rec", "  ...SD nav successfully created",
                             "navs built", "Recordings: 2 found, 2 to work on, 2 worked on"})
      EXPECT_NE(std::string::npos, r.out.find(told)) << told << "\n" << r.out;
    const std::vector<std::string> status = StatusLines(r.out);
    if (!terminal) {
      EXPECT_EQ(std::string::npos, r.out.find('\033'));
      EXPECT_EQ(std::string::npos, r.out.find('\r'));
      EXPECT_TRUE(status.empty());
      continue;
    }
    const std::string size = SizeText((uint64_t)ReadText(stream).size());
    bool listing = false, each = true, job = false;
    for (const std::string &s : status) {
      EXPECT_LE(Columns(s), 99u) << s;  // never wraps on the 100 columns
      listing |= s.find("2 recordings to work on") == 0;
      job |= s.find("recording ") == 0 && s.find(".rec (" + size + ") \xC2\xB7 nav job") != std::string::npos;
    }
    // Each recording in turn, with the time since the start ("m:ss") at the end.
    auto timed = [](const std::string &s) {
      size_t dot = s.rfind(" \xC2\xB7 ");
      if (dot == std::string::npos) return false;
      const std::string t = s.substr(dot + 4);
      size_t colon = t.find(':');
      return colon != std::string::npos && colon > 0 && t.size() == colon + 3 &&
             t.find_first_not_of("0123456789:") == std::string::npos;
    };
    // find lists them in the folder's order, whichever comes first.
    for (const char *name : {"First.rec (", "Second.rec ("}) {
      bool seen = false;
      for (const std::string &s : status)
        seen |= s.find(" of 2: ") != std::string::npos && s.find(name) != std::string::npos && timed(s);
      each &= seen;
    }
    for (const char *which : {"recording 1 of 2: ", "recording 2 of 2: "}) {
      bool seen = false;
      for (const std::string &s : status) seen |= s.find(which) == 0;
      each &= seen;
    }
    EXPECT_TRUE(listing) << ::testing::PrintToString(status);
    EXPECT_TRUE(each) << ::testing::PrintToString(status);
    EXPECT_TRUE(job) << ::testing::PrintToString(status);
    // Each log line takes the status line's place, which comes back below it.
    const size_t line = r.out.find("Processing 02 /mnt/hd/DataFiles/Second.rec");
    ASSERT_NE(std::string::npos, line);
    EXPECT_EQ(std::string(kWipe), r.out.substr(line - 20 - (sizeof kWipe - 1), sizeof kWipe - 1))
        << "the time stamp's 20 characters follow the wipe";
    // The summary starts on a wiped line: no status stays above it.
    const size_t summary = r.out.find("What changed on the disk");
    ASSERT_NE(std::string::npos, summary);
    EXPECT_EQ(std::string::npos, r.out.find(" \xC2\xB7 ", summary)) << r.out.substr(summary);
  }
}

// Log lines and nav positions at known times, and the status they give.
TEST(RepairTerminal, StatusTellsStepRecordingNavSpeedAndTime) {
  TestFolder folder;
  const std::string disk = folder.path();
  ASSERT_EQ(0, mkdir((disk + "/DataFiles").c_str(), 0755));
  const std::string film = disk + "/DataFiles/A rather long name of a recording.rec";
  int fd = open(film.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, 512ll << 20));  // sparse: no room taken
  close(fd);

  Progress p(disk);
  struct Step {
    const char *line;           // null: a nav position
    double at;
    uint64_t position;
    double elapsed;
    int width;
    const char *status;
  };
  const std::string dot = " \xC2\xB7 ";
  const Step steps[] = {
      {nullptr, 0, 0, 0, 100, "starting the plug-in \xC2\xB7 0:00"},
      {"Launching Morvantide V7.1", 0.1, 0, 0.1, 100, "recovery and checks \xC2\xB7 0:00"},
      {"Removed orphaned '/mnt/hd/DataFiles/Old.cut'", 0.2, 0, 0.2, 100, "listing recordings \xC2\xB7 0:00"},
      {"2 files found, 2 files marked for Mvt processing.", 0.3, 0, 0.3, 100,
       "2 recordings to work on \xC2\xB7 0:00"},
      {"Processing 02 /mnt/hd/DataFiles/A rather long name of a recording.rec", 1.0, 0, 1.0, 100,
       "recording 1 of 2: A rather long name of a recording.rec (512.0 MB) \xC2\xB7 0:01"},
      {"  ...calculating SD NAV", 1.0, 0, 1.0, 100,
       "recording 1 of 2: A rather long name of a recording.rec (512.0 MB) \xC2\xB7 nav job \xC2\xB7 0:01"},
      {nullptr, 3.0, 256ull << 20, 3.0, 100,
       "recording 1 of 2: A rather long name of a recording.rec (512.0 MB) \xC2\xB7 nav job 50%, 128.0 MB/s "
       "\xC2\xB7 0:03"},
      // A narrow terminal: the name gives way, the rest stays.
      {nullptr, 3.0, 256ull << 20, 3.0, 60,
       "recording 1 of 2: A rathe\xE2\x80\xA6 \xC2\xB7 nav job 50%, 128.0 MB/s \xC2\xB7 0:03"},
      {nullptr, 3.0, 256ull << 20, 3.0, 75,
       "recording 1 of 2: A rather lo\xE2\x80\xA6 (512.0 MB) \xC2\xB7 nav job 50%, 128.0 MB/s \xC2\xB7 0:03"},
      {"  ...SD nav successfully created (298 records).", 5.0, 0, 65.0, 100,
       "recording 1 of 2: A rather long name of a recording.rec (512.0 MB) \xC2\xB7 1:05"},
      {"AD: Largest available slot = 1440 minutes", 6.0, 0, 3700, 100,
       "planning the decrypt window \xC2\xB7 1:01:40"},
      {"-------------------------------", 7.0, 0, 3700, 100, "done \xC2\xB7 1:01:40"},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.line ? s.line : "position");
    if (s.line)
      p.Line(s.line, s.at);
    else if (s.position)
      p.NavPosition(s.position, s.at);
    const std::string status = p.Status(s.elapsed, s.width);
    EXPECT_EQ(s.status, status);
    EXPECT_LE(Columns(status), (size_t)s.width - 1);
  }
  // The finished job: the whole recording read in four seconds.
  EXPECT_EQ(1, p.navJobs);
  EXPECT_EQ(512ull << 20, p.navBytes);
  EXPECT_DOUBLE_EQ(4.0, p.navSeconds);
}

TEST(RepairTerminal, SizesAsThePlugInWritesThem) {
  struct Row {
    const char *text;
    uint64_t bytes;
    bool valid;
  };
  static const Row kRows[] = {
      {"0 B", 0, true},           {"1023 B", 1023, true},
      {"213.9 kB", 219033, true}, {"6.5 MB", 6815744, true},
      {"1.0 GB", 1ull << 30, true}, {"2.0 TB", 2ull << 40, true},
      {"6.5 mb", 0, false},       {"MB", 0, false},
      {"", 0, false},             {"-1 B", 0, false},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.text);
    uint64_t bytes = 12345;
    EXPECT_EQ(r.valid, ParseSizeText(r.text, &bytes));
    if (r.valid) {
      EXPECT_EQ(r.bytes, bytes);
      EXPECT_EQ(r.text, SizeText(r.bytes));
    }
  }
}

}  // namespace
