// The fault table: a whole run of the plug-in in boxsim on a small disk (a
// recording with its old nav and cut list, one still to be scanned, one
// without a header, an orphaned header, the user's settings and another
// application's crash check entry, a recording another application wants
// descrambled, which is moved), with one host file call failed. For each fault
// name the table counts that name's calls in a clean run, then fails the N-th
// call for every N, or for a sample of them when there are many (SampledCalls),
// and checks after each run:
//   - boxsim ends normally (status 0);
//   - no file the clean run keeps is lost, and none holds anything but its
//     content before the run or after the clean run (a header may have taken
//     only some of the clean run's changes), so no recording, sidecar, old nav
//     or settings file is lost, cut or mixed;
//   - nothing is left that the clean run does not leave (no ".nav.Mvt", no
//     half-written copy);
//   - a run whose disk ends unlike the clean run's logs a line the clean run
//     does not: the failure is told;
//   - one more run without a fault leaves the disk exactly as the clean run
//     does: what the failure kept from being done is done then.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdlib.h>
#include <utime.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e_hostile/hostile_fixture.h"

namespace {

const std::string kData = "/mnt/hd/DataFiles";
const std::string kIni = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.ini";
const std::string kCrash = "/mnt/hd/ProgramFiles/Settings/CrashCheck.ini";

// The calls of a name that are failed in turn: all of them up to
// kAllUpTo calls, else the first kFirst, kSpread spread evenly between, and
// the last kLast (the end of a run writes the headers and the settings).
constexpr unsigned kAllUpTo = 24, kFirst = 12, kSpread = 8, kLast = 4;

std::vector<unsigned> SampledCalls(unsigned calls) {
  std::set<unsigned> rows;
  if (calls <= kAllUpTo) {
    for (unsigned n = 1; n <= calls; n++) rows.insert(n);
  } else {
    for (unsigned n = 1; n <= kFirst; n++) rows.insert(n);
    for (unsigned k = 1; k <= kSpread; k++)
      rows.insert(kFirst + (calls - kLast - kFirst) * k / (kSpread + 1));
    for (unsigned n = calls - kLast + 1; n <= calls; n++) rows.insert(n);
  }
  return std::vector<unsigned>(rows.begin(), rows.end());
}

const char *const kHostFaults[] = {"host_open",   "host_read", "host_write", "host_rename",
                                   "host_link",   "host_unlink", "host_stat", "host_mkdir",
                                   "host_readdir", "host_system"};

// Box path -> content hash (a link: "link:" and its target) of every file the
// table watches: all below the disk but the log, the work lists in tmp and
// the program files other than the settings.
typedef std::map<std::string, std::string> DiskState;

bool Watched(const std::string &rel) {
  if (rel.compare(0, 5, "/tmp/") == 0) return false;
  if (rel.compare(0, 14, "/ProgramFiles/") == 0)
    return rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".ini") == 0;
  return true;
}

std::string Describe(const DiskState &s) {
  std::string out;
  for (const auto &kv : s) out += "  " + kv.first + " " + kv.second + "\n";
  return out;
}

class HostFaultTable : public HostileDisk, public ::testing::WithParamInterface<const char *> {
 protected:
  // The disk as the table starts every run from.
  void PutDisk() {
    RemoveTree(box.Host(kData));
    RemoveTree(box.Host("/mnt/hd/tmp"));
    ASSERT_TRUE(box.MakeDir(kData));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/tmp"));
    PutSettings(
        "; mine\r\nQuorrel=1\r\nRemoveOrphanedFiles=1\r\nScanOnlyTopDir=0\r\nADFCEnabled=0\r\n"
        "IgnoreCryptedPacketsStartms=3000\r\nIgnoreCryptedPacketsms=500\r\n");
    PutFile(kCrash, "OtherTap=1\r\nMorvantide=1\r\n");
    HostileInf scanned;  // done before: its nav stays as it is
    PutRecording(kData + "/Old.rec", scanned, true);
    PutFile(kData + "/Old.cut", std::string(64, '\x02') + "cut list of Old");
    HostileInf fresh;
    fresh.scanFlags = 0;  // to be scanned: the run makes its nav
    PutRecording(kData + "/New.rec", fresh, false);
    // No header: rebuilt from the stream, which takes its first and last
    // 30000 packets.
    static const std::string bare = Recording("bare", 1700);
    PutFile(kData + "/Series/Bare.rec", bare);
    // The rebuilt header's start comes from the file's time: the same in every run.
    struct utimbuf when = {1766347800, 1766347800};
    ASSERT_EQ(utime(box.Host(kData + "/Series/Bare.rec").c_str(), &when), 0);
    PutFile(kData + "/Gone.rec.inf", Inf(fresh));                // an orphan
    HostileInf another;  // another application asks for it to be descrambled
    another.scanFlags = iqt_DoNotScan;
    another.crypt = CRYPT_CRYPTED;
    PutRecording(kData + "/Moved.rec", another, true);
  }

  DiskState State() const {
    DiskState s;
    for (const auto &kv : SnapshotTree(box.Host("/mnt/hd"))) {
      if (!Watched(kv.first) || kv.second.kind == 'd') continue;
      s["/mnt/hd" + kv.first] = (kv.second.kind == 'l' ? "link:" : "") + kv.second.content;
    }
    return s;
  }

  // The content of every header on the disk, by box path.
  std::map<std::string, std::string> Infs() const {
    std::map<std::string, std::string> out;
    for (const auto &kv : State())
      if (kv.first.size() > 4 && kv.first.compare(kv.first.size() - 4, 4, ".inf") == 0)
        out[kv.first] = box.ReadFile(kv.first);
    return out;
  }

  // The log's lines with every number as '#': rates and times differ from run
  // to run, a failure's wording does not.
  std::set<std::string> LogSet() const {
    std::set<std::string> out;
    for (const std::string &l : LogLines()) {
      std::string shape;
      for (char c : l)
        if (!(c >= '0' && c <= '9'))
          shape += c;
        else if (shape.empty() || shape.back() != '#')
          shape += '#';
      out.insert(shape);
    }
    return out;
  }

  // A line that tells of something not done.
  static bool TellsFailure(const std::string &line) {
    std::string l;
    for (char c : line) l += (char)tolower((unsigned char)c);
    for (const char *word : {"fail", "cannot", "not ", "error", "missing", "keeping the old"})
      if (l.find(word) != std::string::npos) return true;
    return false;
  }

  unsigned Calls(const std::string &name) const {
    long long n = ReportNumber(Report("calls." + name));
    return n < 0 ? 0u : (unsigned)n;
  }
};

TEST_P(HostFaultTable, EveryCallFailedCostsNothingAndIsToldAndRedone) {
  const std::string name = GetParam();
  // ---- the clean run, twice: the second finds nothing left to do
  PutDisk();
  const DiskState original = State();
  const auto originalInfs = Infs();
  ASSERT_EQ(Run(""), 0) << runOutput;
  const DiskState clean = State();
  const auto cleanInfs = Infs();
  const std::set<std::string> cleanLog = LogSet();
  const unsigned calls = Calls(name);
  if (getenv("MORVANTIDE_FAULT_TABLE"))
    for (const std::string &l : LogLines()) printf("clean run: %s\n", l.c_str());
  ASSERT_EQ(Run(""), 0) << runOutput;
  ASSERT_EQ(State(), clean) << "a second clean run changes the disk:\n" << Describe(clean);
  // The run reaches calls of this name, so the rows below test something.
  ASSERT_GT(calls, 0u) << name;

  std::vector<unsigned> rows = SampledCalls(calls);
  if (getenv("MORVANTIDE_FAULT_TABLE"))
    printf("fault table: %s calls %u rows %zu\n", name.c_str(), calls, rows.size());

  int differing = 0;
  for (unsigned n : rows) {
    const std::string spec = name + ":" + std::to_string(n);
    SCOPED_TRACE(spec);
    PutDisk();
    ASSERT_EQ(Run("", {"--fault", spec}), 0) << runOutput;
    const DiskState faulted = State();
    const std::set<std::string> log = LogSet();

    for (const auto &kv : faulted) {
      const std::string &path = kv.first;
      EXPECT_FALSE(path.size() > 8 && path.compare(path.size() - 8, 8, ".nav.Mvt") == 0)
          << "a nav job's temporary nav is left: " << path;
      auto before = original.find(path), after = clean.find(path);
      bool asBefore = before != original.end() && before->second == kv.second;
      bool asAfter = after != clean.end() && after->second == kv.second;
      if (asBefore || asAfter) continue;
      if (after == clean.end()) {
        ADD_FAILURE() << path << " is left, which the clean run does not leave";
        continue;
      }
      // A header the clean run changed may have taken only some of the
      // changes: every byte is the one before or the one after. One the clean
      // run makes may lack the marks the later steps give it.
      if (cleanInfs.count(path)) {
        const std::string &will = cleanInfs.at(path);
        const std::string is = box.ReadFile(path);
        const bool existed = originalInfs.count(path) != 0;
        const std::string was = existed ? originalInfs.at(path) : will;
        bool mixed = is.size() == was.size() && was.size() == will.size();
        for (size_t i = 0; mixed && i < is.size(); i++)
          mixed = is[i] == was[i] || is[i] == will[i] ||
                  (!existed && (i == INF_SCANFLAGS || i == INF_CRYPTFLAGS || i == INF_FLAGS2));
        if (mixed) continue;
      }
      std::string offsets;
      if (cleanInfs.count(path)) {
        const std::string is = box.ReadFile(path), &will = cleanInfs.at(path);
        for (size_t i = 0; i < is.size() && i < will.size(); i++)
          if (is[i] != will[i]) {
            char at[48];
            snprintf(at, sizeof at, " %zu (%02x, not %02x)", i, (unsigned)(byte)is[i],
                     (unsigned)(byte)will[i]);
            offsets += at;
          }
      }
      ADD_FAILURE() << path << " holds neither its content before the run nor after a clean one"
                    << (offsets.empty() ? "" : "; bytes unlike the clean run's at") << offsets;
    }
    for (const auto &kv : clean)
      if (original.count(kv.first) && !faulted.count(kv.first))
        ADD_FAILURE() << kv.first << " is lost";
    if (getenv("MORVANTIDE_FAULT_TABLE"))
      for (const std::string &l : log)
        if (!cleanLog.count(l)) printf("%s run: %s\n", spec.c_str(), l.c_str());
    if (getenv("MORVANTIDE_FAULT_TABLE"))
      for (const auto &kv : clean)
        if (!faulted.count(kv.first) || faulted.at(kv.first) != kv.second)
          printf("%s run: differs at %s\n", spec.c_str(), kv.first.c_str());
    if (faulted != clean) {
      differing++;
      bool told = false;
      for (const std::string &l : log) told = told || (!cleanLog.count(l) && TellsFailure(l));
      EXPECT_TRUE(told) << "the run ends unlike a clean one but logs nothing new";
    }
    ASSERT_EQ(Run(""), 0) << runOutput;
    if (getenv("MORVANTIDE_FAULT_TABLE") && State() != clean)
      for (const std::string &l : LogLines()) printf("%s next run: %s\n", spec.c_str(), l.c_str());
    EXPECT_EQ(State(), clean) << "the next run does not make up for the failure:\n"
                              << Describe(State()) << "clean:\n"
                              << Describe(clean);
    if (getenv("MORVANTIDE_FAULT_TABLE"))
      printf("fault table: %s %s\n", spec.c_str(), faulted == clean ? "as clean" : "differs");
  }
  if (getenv("MORVANTIDE_FAULT_TABLE"))
    printf("fault table: %s calls %u rows %zu differing %d\n", name.c_str(), calls, rows.size(),
           differing);
}

INSTANTIATE_TEST_SUITE_P(Faults, HostFaultTable, ::testing::ValuesIn(kHostFaults),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                           return std::string(i.param);
                         });

}  // namespace
