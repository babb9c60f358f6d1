// The demo disk of `make run`, made by mkdemo and run in boxsim with the
// demo's own script and options: every recording without a nav gets one, and
// the file list's repairs all happen once: orphans removed, headers rebuilt
// from the stream, a 1970 file time corrected, an 8-bit name turned into
// UTF-8, a recording marked not to scan moved to AutoDescramble with its side
// files, a CI+ recording noted, the played recording left alone. A second run
// on the same disk does none of it again.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/recheader/recheader.h"
#include "tests/e2e/e2e_run.h"
#include "tests/support/boxhost.h"

namespace {

const std::string kData = "/mnt/hd/DataFiles/";

// Pictures in a recording as ffprobe's demuxer sees them: one video packet
// per picture in the streams of ffmpeg's muxer. (This ffprobe crashes while
// decoding the streams that tsmod gave an EIT, so nothing is decoded.)
int FfprobeFrames(const std::string &path) {
  std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries packet=flags "
                    "-of csv=p=0 '" + path + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  int n = 0;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    if (line[0] != '\n') n++;
  }
  return pclose(p) == 0 ? n : -1;
}

// "YYYY-MM-DD HH:MM" of a TF time (MJD x 65536 + hour x 256 + minute).
std::string TFText(dword tf) {
  long z = (long)(tf >> 16) - 40587 + 719468;  // days since 0000-03-01
  long era = z / 146097, doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  long y = yoe + era * 400 + (m <= 2);
  char text[32];
  snprintf(text, sizeof text, "%04ld-%02ld-%02ld %02u:%02u", y, m, d, (tf >> 8) & 0xFF, tf & 0xFF);
  return text;
}

dword GetLE32(const std::string &s, size_t at) {
  dword v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | (byte)s[at + i];
  return v;
}

class DemoDisk : public E2eRun {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    const std::string cmd = std::string(MORVANTIDE_BIN_DIR) + "/mkdemo '" + box.root() +
                            "' --cache '" + MORVANTIDE_BUILD_DIR + "/demo-cache' > /dev/null";
    ASSERT_EQ(0, system(cmd.c_str()));
    script = ReadHostFile(box.root() + "/demo.script");
    ASSERT_FALSE(script.empty());
    // The demo's boxsim options, separated by blanks, as run-demo passes them.
    char word[512];
    std::string text = ReadHostFile(box.root() + "/demo.options");
    for (const char *p = text.c_str(); sscanf(p, "%511s", word) == 1;) {
      options.push_back(word);
      p = strstr(p, word) + strlen(word);
    }
    ASSERT_FALSE(options.empty());
    // At --speed 0 every idle event is a tick, and the event loop can run far
    // ahead of a nav thread slowed by a sanitizer, an emulator or a loaded
    // machine; the limit only guards against a run that never ends.
    options.insert(options.end(), {"--max-seconds", "6000"});
  }

  // Lines beginning with each of want appear in the log in this order.
  void ExpectLogStartsInOrder(const std::vector<std::string> &want) const {
    std::vector<std::string> log = LogLines();
    size_t at = 0;
    for (const std::string &w : want) {
      while (at < log.size() && log[at].compare(0, w.size(), w) != 0) at++;
      if (at == log.size()) {
        std::string all;
        for (const std::string &l : log) all += "  " + l + "\n";
        ADD_FAILURE() << "\"" << w << "...\" missing or out of order in the log:\n" << all;
        return;
      }
      at++;
    }
  }
  bool Logged(const std::string &text) const {
    std::vector<std::string> lines = LogLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  bool LoggedPart(const std::string &text) const {
    for (const std::string &l : LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  byte ScanFlags(const std::string &rec) const {
    std::string inf = box.ReadFile(rec + ".inf");
    return inf.size() == INF_SIZE ? (byte)inf[INF_SCANFLAGS] : 0xFF;
  }

  std::string script;
  std::vector<std::string> options;
};

// Every recording without a nav gets one with a record per picture but the
// last two, the one with a nav built in advance keeps it. A row with a todo
// is a known fault of the demo disk, expected to fail until it is mended.
TEST_F(DemoDisk, GetsItsNavs) {
  struct Row {
    const char *name;
    bool hd;
    const char *flags;  // of its process-list line
    const char *todo;   // why the row fails today (null: it must pass)
  };
  // A rebuilt header says "encrypted": Quorrel mode scans such a recording
  // for encrypted packets as well (01).
  static const Row kRows[] = {
      {"Nature SD.rec", false, "02", nullptr},         // 188
      {"News SD.rec", false, "02", nullptr},           // 192
      {"Concert HD.rec", true, "02", nullptr},         // 192
      {"Series/Episode 2.rec", true, "03", nullptr},   // 188, no header
      {"Documentary.rec", false, "03", nullptr},       // 188, empty header
  };
  const std::string prebuilt = box.ReadFile(kData + "Series/Episode 1.rec.nav");
  ASSERT_FALSE(prebuilt.empty());
  ASSERT_EQ(0, Run(script, options)) << runOutput;
  std::vector<std::string> navs;
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    const std::string rec = kData + r.name;
    const std::string nav = box.ReadFile(rec + ".nav");
    navs.push_back(nav);
    const size_t records = nav.size() / (r.hd ? 64 : 32);
    const int frames = FfprobeFrames(box.Host(rec));
    printf("[ ffprobe  ] demo %-22s %s: %d frames, %zu records%s\n", r.name, r.hd ? "HD" : "SD",
           frames, records, r.todo ? " (known fault)" : "");
    if (r.todo) {
      EXPECT_NE((size_t)(frames - 2), records) << "mended? drop the todo: " << r.todo;
    } else {
      EXPECT_GT(frames, 2);
      EXPECT_EQ((size_t)(frames - 2), records);
      char created[80];
      snprintf(created, sizeof created, "  ...%s nav successfully created (%zu records).",
               r.hd ? "HD" : "SD", records);
      ExpectLogStartsInOrder({std::string("Processing ") + r.flags + " " + rec, created,
                              "  ...Play time: ", "  ...Processed packets: ",
                              "  ...Unprocessed packets: "});
    }
  }
  EXPECT_EQ(prebuilt, box.ReadFile(kData + "Series/Episode 1.rec.nav"));

  // A second run rebuilds nothing.
  ASSERT_EQ(0, Run(script, options)) << runOutput;
  for (size_t i = 0; i < std::size(kRows); i++) {
    EXPECT_EQ(navs[i], box.ReadFile(kData + kRows[i].name + ".nav"));
  }
  EXPECT_FALSE(LoggedPart("nav successfully created"));
}

// The repairs of the file list, each checked in the log and on the disk, and
// none of them a second time.
TEST_F(DemoDisk, ShowsEveryRepairOnce) {
  // What find will list: every recording outside folders ending in "-".
  std::vector<std::string> recordings;
  for (const std::string &path : HostTree(box.Host("/mnt/hd/DataFiles"))) {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".rec") == 0) recordings.push_back(path);
  }
  const size_t found = std::count_if(recordings.begin(), recordings.end(), [](const std::string &r) {
    return r.find("-/") == std::string::npos;
  });
  ASSERT_LT(found, recordings.size()) << "the demo has a folder ending in '-'";

  const std::string match = kData + "Archive/Old Match.rec";
  struct stat st;
  ASSERT_EQ(0, stat(box.Host(match).c_str(), &st));
  ASSERT_EQ(0, st.st_mtime) << "the demo has a recording with file time 0";
  const std::string matchInf = box.ReadFile(match + ".inf");
  ASSERT_EQ(INF_SIZE, matchInf.size());
  const std::string matchTime = TFText(GetLE32(matchInf, INF_STARTTIME));

  const std::string latin1 = kData + "Caf\xe9", utf8 = kData + "Caf\xc3\xa9";
  const std::string cafeNav = box.ReadFile(latin1 + ".rec.nav");
  ASSERT_FALSE(cafeNav.empty());
  ASSERT_TRUE(box.Exists(latin1 + ".cut"));

  const std::string payTv = kData + "Pay TV Film", moved = kData + "AutoDescramble/Pay TV Film";
  ASSERT_EQ(iqt_DoNotScan, ScanFlags(payTv + ".rec"));
  const std::string payNav = box.ReadFile(payTv + ".rec.nav");
  ASSERT_FALSE(payNav.empty());
  ASSERT_EQ(0u, box.ReadFile(kData + "Documentary.rec.inf").size());
  ASSERT_TRUE(box.Exists(kData + "Documentary.rec.inf"));
  ASSERT_FALSE(box.Exists(kData + "Series/Episode 2.rec.inf"));

  // The recordings with work to do, with their flags.
  struct Listed {
    const char *name;
    const char *flags;
  };
  static const Listed kListed[] = {
      {"Pay TV Film.rec", "04"},       // never scanned, another program says do not scan
      {"Tonight.rec", "02"},           // no nav, but being played
      {"News SD.rec", "02"},           {"Concert HD.rec", "02"},
      {"Nature SD.rec", "02"},         {"Documentary.rec", "03"},
      {"Series/Episode 2.rec", "03"},
  };
  char summary[96];
  snprintf(summary, sizeof summary, "%zu files found, %zu files marked for Mvt processing.", found,
           std::size(kListed));

  ASSERT_EQ(0, Run(script, options)) << runOutput;
  EXPECT_EQ("true", Report(kRepTapExit));
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("-------------------------------", lines.back());

  // Orphans.
  for (const char *orphan : {"Old Film.rec.nav", "Old Film.cut"}) {
    SCOPED_TRACE(orphan);
    EXPECT_TRUE(Logged("Removed orphaned '" + kData + orphan + "'"));
    EXPECT_FALSE(box.Exists(kData + orphan));
  }
  // Headers rebuilt from the stream, with the event of its EIT.
  ExpectLogInOrder({"Missing INF '" + kData + "Documentary.rec'", "  ...event = 'Documentary'",
                    "  ...successfully recreated the .inf"});
  ExpectLogInOrder({"Missing INF '" + kData + "Series/Episode 2.rec'", "  ...event = 'Series'",
                    "  ...successfully recreated the .inf"});
  EXPECT_EQ(INF_SIZE, box.ReadFile(kData + "Documentary.rec.inf").size());
  EXPECT_EQ(INF_SIZE, box.ReadFile(kData + "Series/Episode 2.rec.inf").size());
  // The file time from the header.
  EXPECT_TRUE(Logged("Corrected file time stamp of '" + match + "' to " + matchTime));
  ASSERT_EQ(0, stat(box.Host(match).c_str(), &st));
  EXPECT_GT(st.st_mtime, 1104364800) << "still before 2004-12-30";
  // The name in UTF-8, with its side files; the nav is moved, not rebuilt.
  EXPECT_TRUE(Logged(utf8 + ".rec"));
  EXPECT_FALSE(box.Exists(latin1 + ".rec"));
  for (const char *side : {".rec", ".rec.inf", ".cut"}) {
    EXPECT_TRUE(box.Exists(utf8 + side)) << side;
    EXPECT_FALSE(box.Exists(latin1 + side)) << side;
  }
  EXPECT_EQ(cafeNav, box.ReadFile(utf8 + ".rec.nav"));
  // Moved to AutoDescramble with its side files and marked as scanned.
  ExpectLogInOrder({"Processing 04 " + payTv + ".rec", "  ...moving to AutoDescramble."});
  for (const char *side : {".rec", ".rec.inf", ".cut"}) {
    EXPECT_TRUE(box.Exists(moved + side)) << side;
    EXPECT_FALSE(box.Exists(payTv + side)) << side;
  }
  EXPECT_EQ(payNav, box.ReadFile(moved + ".rec.nav"));
  EXPECT_EQ(iqt_DoNotScan | mvt_HasBeenScanned, ScanFlags(moved + ".rec"));
  // CI+: noted and marked, no nav.
  const std::string ci = kData + "CI Plus Show.rec";
  EXPECT_TRUE(Logged("'" + ci + "' might be a CI+ recording. Ignoring it."));
  EXPECT_EQ(mvt_HasBeenScanned, ScanFlags(ci));
  EXPECT_FALSE(box.Exists(ci + ".nav"));
  // The played recording is left for another run.
  ExpectLogInOrder({"Processing 02 " + kData + "Tonight.rec", "  ...file is currently playing"});
  EXPECT_FALSE(box.Exists(kData + "Tonight.rec.nav"));
  // Radio and the folder ending in "-": nothing to do, no nav.
  EXPECT_FALSE(box.Exists(kData + "Radio Night.rec.nav"));
  EXPECT_FALSE(box.Exists(kData + "Unsorted-/Clip.rec.nav"));
  EXPECT_FALSE(LoggedPart("Unsorted-"));
  for (const Listed &l : kListed) {
    EXPECT_TRUE(Logged(std::string("Processing ") + l.flags + " " + kData + l.name)) << l.name;
  }
  EXPECT_TRUE(Logged(summary));

  // Second run on the same disk: only the played recording is still due.
  ASSERT_EQ(0, Run(script, options)) << runOutput;
  EXPECT_EQ("-------------------------------", LogLines().back());
  for (const char *again : {"Removed orphaned", "Missing INF", "Corrected file time stamp",
                            "might be a CI+ recording", "moving to AutoDescramble",
                            "nav successfully created"}) {
    EXPECT_FALSE(LoggedPart(again)) << again;
  }
  const std::vector<std::string> second = LogLines();
  EXPECT_EQ(1, std::count_if(second.begin(), second.end(), [](const std::string &l) {
              return l.rfind("Processing ", 0) == 0;
            }));
  ExpectLogInOrder({"Processing 02 " + kData + "Tonight.rec", "  ...file is currently playing"});
  snprintf(summary, sizeof summary, "%zu files found, 1 file marked for Mvt processing.", found);
  EXPECT_TRUE(Logged(summary));
}

}  // namespace
