// The demo disk through scripts/repair-disk, as a user copies it off the
// receiver, with a lost+found to recover and a recording queued for the
// stripping tool: every repair the plug-in makes on it is counted in the summary
// and in boxsim's report, and each count equals what the plug-in's log says
// and what really changed on the disk, file by file. A second run finds
// nothing to do and says so.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/recheader/recheader.h"
#include "tests/e2e/e2e_run.h"
#include "tests/e2e_repair/repair_run.h"
#include "tests/recover/rcntest.h"

namespace {

bool EndsWith(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
bool StartsWith(const std::string &s, const std::string &head) { return s.compare(0, head.size(), head) == 0; }
bool IsRecording(const std::string &p) { return EndsWith(p, ".rec") || EndsWith(p, ".mpg"); }
std::string Folder(const std::string &p) {
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? "" : p.substr(0, s);
}
std::string Stem(const std::string &p) { return p.substr(0, p.size() - 4); }
bool IsSidecar(const std::string &p) {
  for (const char *e : {".inf", ".nav", ".cut", ".cut.bak", ".srt"})
    if (EndsWith(p, e)) return true;
  return false;
}
bool Rebuilt(const TreeEntry &e) { return e.content.find("reconstructed INF") != std::string::npos; }

// The plug-in's own files, its work files and folders it makes: written on
// every run, never counted as repairs.
bool PluginFile(const std::string &p) {
  return StartsWith(p, "tmp") || StartsWith(p, "ProgramFiles/Settings/Morvantide/Morvantide.") ||
         p == "ProgramFiles/Settings/CrashCheck.ini" || p == "DataFiles/AutoDescramble" ||
         StartsWith(p, "ProgramFiles/Settings/Clipwright/");
}

// The repairs as the disk shows them, with every change that none of them
// explains.
struct DiskCounts {
  std::map<std::string, int> n;
  std::vector<std::string> unexplained;
};

DiskCounts CountOnDisk(const Tree &before, const Tree &after) {
  DiskCounts d;
  const TreeChanges c = Compare(before, after);
  std::vector<std::pair<std::string, std::string>> recordingMoves;
  for (const auto &m : c.moved) {
    const std::string &from = m.first, &to = m.second;
    if (StartsWith(from, "lost+found/")) {
      d.n[IsRecording(to) ? "recovered_recordings" : EndsWith(to, ".inf") ? "recovered_headers"
          : EndsWith(to, ".nav") ? "recovered_navs" : "recovered_other"]++;
    } else if (IsRecording(from) && IsRecording(to)) {
      recordingMoves.push_back(m);
      if (Folder(to) == "DataFiles/AutoDescramble")
        d.n["moved_to_autodescramble"]++;
      else if (Folder(to) == Folder(from))
        d.n["names_repaired"]++;
      else
        d.unexplained.push_back("moved " + from + " -> " + to);
      if (before.at(from).mtimeNs != after.at(to).mtimeNs) d.n["time_stamps_repaired"]++;
    }
  }
  // Sidecars go where their recording went.
  for (const auto &m : c.moved) {
    if (StartsWith(m.first, "lost+found/") || IsRecording(m.first)) continue;
    bool withRecording = false;
    for (const auto &r : recordingMoves)
      withRecording |= StartsWith(m.first, Stem(r.first)) && StartsWith(m.second, Stem(r.second));
    if (!withRecording) d.unexplained.push_back("moved " + m.first + " -> " + m.second);
  }
  for (const std::string &p : c.added) {
    if (EndsWith(p, ".nav"))
      d.n["navs_built"]++;
    else if (EndsWith(p, ".inf") && Rebuilt(after.at(p)))
      d.n["headers_rebuilt"]++;
    else if (!PluginFile(p))
      d.unexplained.push_back("added " + p);
  }
  // A stripped recording is a new file in the old one's place.
  auto replaced = [&](const std::string &p) { return IsRecording(p) && before.at(p).ino != after.at(p).ino; };
  for (const auto *list : {&c.changed, &c.retimed})
    for (const std::string &p : *list)
      if (replaced(p)) d.n["stripped"]++;
  for (const std::string &p : c.changed) {
    if (replaced(p)) continue;
    if (EndsWith(p, ".nav")) {
      d.n["navs_built"]++;
    } else if (EndsWith(p, ".inf") && Rebuilt(after.at(p)) && !Rebuilt(before.at(p))) {
      d.n["headers_rebuilt"]++;
    } else if (EndsWith(p, ".inf") && before.at(p).size == after.at(p).size) {
      // Flags of a header: scanned, encrypted or not.
    } else if (!PluginFile(p)) {
      d.unexplained.push_back("changed " + p);
    }
  }
  for (const std::string &p : c.retimed) {
    if (replaced(p)) continue;
    if (IsRecording(p))
      d.n["time_stamps_repaired"]++;
    else if (!EndsWith(p, ".inf") && !PluginFile(p))
      d.unexplained.push_back("new time " + p);
  }
  for (const std::string &p : c.removed) {
    if (IsSidecar(p))
      d.n["orphans_removed"]++;
    else
      d.unexplained.push_back("removed " + p);
  }
  return d;
}

// Counts of the same repairs read off the log lines by their texts.
std::map<std::string, int> CountInLog(const std::vector<std::string> &lines) {
  std::map<std::string, int> n;
  std::string block;
  for (const std::string &l : lines) {
    if (l.find(" nav successfully created (") != std::string::npos) n["navs_built"]++;
    if (l == "  ...successfully recreated the .inf") n["headers_rebuilt"]++;
    if (StartsWith(l, "Corrected file name '")) n["names_repaired"]++;
    if (StartsWith(l, "Corrected file time stamp of '")) n["time_stamps_repaired"]++;
    if (StartsWith(l, "Removed orphaned '")) n["orphans_removed"]++;
    if (EndsWith(l, "oving to AutoDescramble.")) n["moved_to_autodescramble"]++;
    if (StartsWith(l, "  ...failed to move '")) n["moved_to_autodescramble"]--;
    if (StartsWith(l, "RCN REC: ")) block = "recovered_recordings";
    if (StartsWith(l, "RCN INF: ")) block = "recovered_headers";
    if (StartsWith(l, "RCN SD NAV: ") || StartsWith(l, "RCN HD NAV: ")) block = "recovered_navs";
    if (!block.empty() && StartsWith(l, "  ...renaming to '")) n[block]++;
    if (!block.empty() && l == "  ...renaming failed") n[block]--;
    if (StartsWith(l, "  ...Stripping finished")) n["stripped"]++;
  }
  return n;
}

struct Kind {
  const char *key;
  const char *row;  // its row in the summary
  bool onDemo;      // the demo disk (with its lost+found) needs this repair
};
const Kind kKinds[] = {
    {"navs_built", "navs built", true},
    {"headers_rebuilt", "headers rebuilt", true},
    {"names_repaired", "names repaired", true},
    {"time_stamps_repaired", "time stamps repaired", true},
    {"orphans_removed", "orphans removed", true},
    {"moved_to_autodescramble", "moved to AutoDescramble", true},
    {"recovered_recordings", nullptr, true},
    {"recovered_headers", nullptr, true},
    {"recovered_navs", nullptr, false},
    {"stripped", "recordings stripped", true},
};

long long FileLength(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

class DemoRepair : public ::testing::Test {
 protected:
  void SetUp() override {
    disk = folder.path() + "/disk";
    report = folder.path() + "/report.json";
    ASSERT_TRUE(MakeDemoDisk(disk));
    // The radio recording is queued for the stripping tool, which the demo
    // disk carries.
    const std::string ini = disk + "/ProgramFiles/Settings/Morvantide/Morvantide.ini";
    ASSERT_TRUE(WriteText(ini, ReadText(ini) + "TrimwellEnabled=1\r\n"));
    const std::string radio = disk + "/DataFiles/Radio Night.rec.inf";
    std::string header = ReadText(radio);
    ASSERT_EQ(INF_SIZE, header.size());
    header[INF_SCANFLAGS] = (char)(header[INF_SCANFLAGS] | tw_ToBeStripped);
    ASSERT_TRUE(WriteText(radio, header));
    // A file-system check left a recording and its header under numbers.
    const std::string lost = disk + "/lost+found";
    ASSERT_EQ(0, mkdir(lost.c_str(), 0755));
    const std::string src = RcnStream(true, 192);
    ASSERT_FALSE(src.empty());
    ASSERT_TRUE(Tsmod(src, lost + "/#7001.rcn",
                      EventOptions(0x1234, "News", "2017-12-24 19:15:00", "--eit-at 55")));
    ASSERT_TRUE(WriteText(lost + "/#7002.rcn", RcnHeader(kRcnOnid, kRcnTsid, kRcnSid, 0x1234)));
  }

  // The report's counts under "repairs".
  FlatJson Report() const {
    FlatJson j;
    EXPECT_TRUE(ParseFlatJson(ReadText(report), &j)) << ReadText(report);
    return j;
  }

  TestFolder folder;
  std::string disk, report;
};

TEST_F(DemoRepair, CountsAreWhatTheLogSaysAndWhatChangedOnTheDisk) {
  const long long logFrom = FileLength(LogPath(disk));
  const Tree before = Snapshot(disk);
  const RepairResult r = RunRepair({"--report", report, disk});
  ASSERT_EQ(0, r.status) << r.out << r.err;
  const Tree after = Snapshot(disk);

  const DiskCounts onDisk = CountOnDisk(before, after);
  EXPECT_TRUE(onDisk.unexplained.empty()) << ::testing::PrintToString(onDisk.unexplained);
  const std::map<std::string, int> inLog = CountInLog(LogLinesFrom(disk, (uint64_t)logFrom));
  const std::map<std::string, long long> rows = SummaryRows(r.out);
  FlatJson json = Report();
  auto get = [](const auto &m, const std::string &k) {
    auto it = m.find(k);
    return it == m.end() ? 0ll : (long long)it->second;
  };
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.key);
    const long long disk = get(onDisk.n, k.key);
    EXPECT_EQ(k.onDemo, disk > 0) << disk;
    EXPECT_EQ(disk, get(inLog, k.key));
    EXPECT_EQ(std::to_string(disk), json.count(std::string("repairs.") + k.key)
                                        ? json.at(std::string("repairs.") + k.key) : "absent");
    if (k.row) {
      EXPECT_EQ(disk, rows.count(k.row) ? rows.at(k.row) : -1) << r.out;
    }
  }
  const long long recovered = get(onDisk.n, "recovered_recordings") + get(onDisk.n, "recovered_headers") +
                              get(onDisk.n, "recovered_navs");
  EXPECT_EQ(recovered, rows.count("recovered from lost+found") ? rows.at("recovered from lost+found") : -1);
  EXPECT_EQ(std::to_string(recovered), json["repairs.recovered"]);
  EXPECT_EQ(0, get(onDisk.n, "recovered_other"));

  // Nothing failed; the CI+ recording was left alone and is named.
  EXPECT_EQ(0, rows.count("failures") ? rows.at("failures") : -1);
  EXPECT_EQ("0", json["repairs.failures.total"]);
  EXPECT_EQ("1", json["repairs.skipped.ci_plus"]);
  EXPECT_NE(std::string::npos, r.out.find("DataFiles/CI Plus Show.rec")) << r.out;
  EXPECT_EQ("true", json["repairs.completed"]);
  EXPECT_EQ(std::string::npos, r.out.find("Nothing was changed")) << r.out;
  // The log's path is told, and the run's lines of it came on the way.
  EXPECT_NE(std::string::npos, r.out.find("log: " + LogPath(disk))) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Processing 02 /mnt/hd/DataFiles/Nature SD.rec")) << r.out;
  // Nothing of the run is left on the disk but the plug-in's own files.
  EXPECT_FALSE(after.count(".repair-disk.lock"));
}

TEST_F(DemoRepair, SecondRunChangesNothingAndSaysSo) {
  ASSERT_EQ(0, RunRepair({disk}).status);
  const Tree first = Snapshot(disk);
  const RepairResult r = RunRepair({"--report", report, disk});
  ASSERT_EQ(0, r.status) << r.out << r.err;
  const TreeChanges c = Compare(first, Snapshot(disk));
  std::vector<std::string> touched;
  for (const auto &m : c.moved) touched.push_back("moved " + m.first);
  for (const auto *list : {&c.added, &c.removed, &c.changed, &c.retimed})
    for (const std::string &p : *list)
      if (!PluginFile(p)) touched.push_back(p);
  EXPECT_TRUE(touched.empty()) << ::testing::PrintToString(touched);

  EXPECT_NE(std::string::npos, r.out.find("Nothing was changed on the disk")) << r.out;
  FlatJson json = Report();
  for (const Kind &k : kKinds) EXPECT_EQ("0", json[std::string("repairs.") + k.key]) << k.key;
  EXPECT_EQ("0", json["repairs.recovered"]);
  EXPECT_EQ("0", json["repairs.failures.total"]);
  EXPECT_EQ("0", json["repairs.recordings_listed"]);
  for (const auto &row : SummaryRows(r.out)) EXPECT_EQ(0, row.second) << row.first;
}

// Ctrl-C while the stripping tool works on the queued recording (paced, so
// that it is still at work): the plug-in gets the firmware's stop request,
// ends the tool and removes its half-made output; the recording stays as it
// was, the summary tells what was done until then, the lock and the box root
// go.
TEST_F(DemoRepair, CtrlCStopsThePlugInProperly) {
  const std::string tmp = folder.path() + "/tmp";
  ASSERT_EQ(0, mkdir(tmp.c_str(), 0755));
  const Tree before = Snapshot(disk);
  const RepairResult r =
      RunRepair({disk}, false, {"TRIMWELL_PACE_MS=500", "TMPDIR=" + tmp}, "  ...Stripping (filler)");
  EXPECT_EQ(1, r.status) << r.out << r.err;
  for (const char *told : {"repair-disk: stopping: the plug-in ends what it is doing",
                           "Shutdown request from user or firmware. Terminating", "-------------------------------",
                           "recordings stripped", "the run was stopped before its end"})
    EXPECT_NE(std::string::npos, r.out.find(told)) << told << "\n" << r.out;
  const Tree after = Snapshot(disk);
  EXPECT_EQ(before.at("DataFiles/Radio Night.rec").hash, after.at("DataFiles/Radio Night.rec").hash);
  for (const auto &e : after) EXPECT_EQ(std::string::npos, e.first.find("_strip")) << e.first;
  EXPECT_FALSE(after.count(".repair-disk.lock"));
  EXPECT_TRUE(Snapshot(tmp).empty());
  EXPECT_EQ(0, SummaryRows(r.out).at("recordings stripped"));
}

}  // namespace
