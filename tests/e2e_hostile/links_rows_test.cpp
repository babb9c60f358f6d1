// Hostile disks of links, split names and misbehaving stripping tools, each a
// row run in boxsim between the sentinel checks of the fixture: nothing outside
// the box root changes, no recording or sidecar on the disk loses its content.
// Each row also states what the plug-in does instead.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e_hostile/hostile_fixture.h"
#include "tests/strip/striptest.h"

namespace {

const std::string kData = "/mnt/hd/DataFiles";
const std::string kAD = kData + "/AutoDescramble";
const char kProcessList[] = "/mnt/hd/tmp/MvtFileListProcess.txt";
const char kRawList[] = "/mnt/hd/tmp/MvtFileList.txt";
const char kLog[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log";
const char kTool[] = "/mnt/hd/ProgramFiles/Trimwell";
const char kToolLog[] = "/mnt/hd/ProgramFiles/Settings/Clipwright/Trimwell.log";

// The log line of a work file that had to be made anew.
std::string Replaced(const std::string &boxPath) {
  return "'" + boxPath + "' was not a regular file and has been replaced by a new one";
}

bool IsRegular(const std::string &host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class LinksRows : public HostileDisk {};

// ---------------------------------------------------------------- split lines

// A folder "a\n" holding, below it, the box root's own path down to
// DataFiles/link/x.rec: find prints one line that a line feed splits, and its
// second half names DataFiles/link/x.rec, where "link" leads out of the box.
// That half must not be taken for a recording: orphan removal would clean the
// folder behind the link and the nav job would write there.
TEST_F(LinksRows, LineFeedInAFolderNameActsOnlyInsideTheDisk) {
  PutSettings("RemoveOrphanedFiles=1\r\n");
  HostileInf fresh;
  fresh.scanFlags = 0;
  PutOutside("Films/x.rec", Recording("outside x"));
  PutOutside("Films/x.rec.inf", Inf(fresh));
  PutOutside("Films/gone.rec.inf", Inf(fresh));  // an orphan there
  PutLink(kData + "/link", Outside("Films"));
  const std::string split = kData + "/a\n" + box.Host(kData + "/link/x.rec");
  PutFile(split, Recording("inside x"));
  // An ordinary recording beside them is handled as always.
  PutFile(kData + "/Plain.rec", Recording("plain"));
  PutFile(kData + "/Plain.rec.inf", Inf(fresh));
  PutFile(kData + "/orphan.rec.inf", Inf(fresh));
  MayChange(kData + "/Plain.rec.inf");
  MayChange(kData + "/orphan.rec.inf");

  ASSERT_EQ(RunHostile(), 0) << runOutput;
  EXPECT_EQ(Report(kRepTapExit), "true");
  EXPECT_TRUE(LogWith("/link/").size() == 1 && LogWith("/link/")[0].find("Skipped") == 0)
      << "the split half is named once, as skipped";
  EXPECT_TRUE(box.Exists(kData + "/Plain.rec.nav"));
  EXPECT_FALSE(box.Exists(kData + "/orphan.rec.inf"));
  EXPECT_EQ(LogWith("Removed orphaned").size(), 1u);
}

// ---------------------------------------------------------------- links for writes

// Work files of the plug-in with links in their places: each is logged and
// made anew as a regular file; what the link pointed to stays as it was.
TEST_F(LinksRows, WorkFilesInTheirPlacesAreReplacedNotWrittenThrough) {
  struct Row {
    const char *name;
    std::string place;  // box path of the work file
    bool planted;       // planted just before the start (the run helper clears it)
  };
  const Row kRows[] = {
      {"process list", kProcessList, false},
      {"raw file list", kRawList, false},
      {"program log", kLog, true},
      {"temporary nav", kData + "/Show.rec.nav.Mvt", false},
  };
  HostileInf fresh;
  fresh.scanFlags = 0;
  PutFile(kData + "/Show.rec", Recording("show"));
  PutFile(kData + "/Show.rec.inf", Inf(fresh));
  MayChange(kData + "/Show.rec.inf");
  int k = 0;
  for (const Row &r : kRows) {
    std::string rel = "victim" + std::to_string(k++);
    PutOutside(rel, std::string("sentinel of the ") + r.name);
    if (r.planted)
      PlantBeforeStart(r.place, Outside(rel));
    else
      PutLink(r.place, Outside(rel));
  }

  ASSERT_EQ(RunHostile(), 0) << runOutput;
  EXPECT_EQ(Report(kRepTapExit), "true");
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(LogWith(Replaced(r.place)).size(), 1u);
  }
  // The work files that stay after a run are regular files now.
  EXPECT_TRUE(IsRegular(box.Host(kProcessList)));
  EXPECT_TRUE(IsRegular(box.Host(kLog)));
  // The nav was built in the new temporary file and took its place.
  EXPECT_TRUE(IsRegular(box.Host(kData + "/Show.rec.nav")));
  EXPECT_FALSE(box.Exists(kData + "/Show.rec.nav.Mvt"));
  EXPECT_GT(box.ReadFile(kData + "/Show.rec.nav").size(), 0u);
}

// The work folder itself a link out of the box: replaced by a real folder.
TEST_F(LinksRows, WorkFolderLinkedOutOfTheBoxIsReplacedByAFolder) {
  PutOutside("tmp/keep.txt", "sentinel");
  PutLink("/mnt/hd/tmp", Outside("tmp"));
  PutRecording(kData + "/Done.rec", HostileInf());
  ASSERT_EQ(RunHostile(), 0) << runOutput;
  EXPECT_EQ(LogWith("'/mnt/hd/tmp' was not a folder and has been replaced by a new one").size(), 1u);
  struct stat st;
  ASSERT_EQ(lstat(box.Host("/mnt/hd/tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(IsRegular(box.Host(kProcessList)));
  EXPECT_EQ(LogWith("1 file found, 0 files marked for Mvt processing.").size(), 1u);
}

// Sidecars of a recording that are links out of the box are never written
// through: not the header's flag bytes, not its time stamp. The recording's
// nav is still built.
TEST_F(LinksRows, HeaderLinkedOutOfTheBoxIsNeverWritten) {
  HostileInf h;
  h.scanFlags = 0;
  h.crypt = CRYPT_UNCRYPTED;
  h.flags2 = 0x40;  // the TS flag the file list clears
  PutOutside("Film.rec.inf", Inf(h));
  PutFile(kData + "/Film.rec", Recording("film"));
  PutLink(kData + "/Film.rec.inf", Outside("Film.rec.inf"));
  // Its time stamp is unset, so the file list would repair it from the header.
  ASSERT_EQ(system(("touch -h -d '1970-01-02 00:00' '" + box.Host(kData + "/Film.rec") + "'").c_str()), 0);

  ASSERT_EQ(RunHostile(), 0) << runOutput;
  EXPECT_EQ(Report(kRepTapExit), "true");
  EXPECT_TRUE(IsRegular(box.Host(kData + "/Film.rec.nav")));
  struct stat st;
  ASSERT_EQ(lstat(box.Host(kData + "/Film.rec.inf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));  // left as the user made it
}

// ---------------------------------------------------------------- folder walks

struct AdfcRow {
  const char *name;
  std::function<void()> setUp;
  std::function<void()> check;
};

class AdfcRows : public LinksRows {
 protected:
  void SetUp() override {
    LinksRows::SetUp();
    PutSettings("ADFCEnabled=1\r\nADFCMaxTries=3\r\nADFCMaxTimeDiff=60\r\nQuorrel=1\r\n");
  }
};

HostileInf Original(int seconds, dword event) {
  HostileInf h;
  h.seconds = seconds;
  h.eventId = event;
  return h;
}
HostileInf Copy(int seconds, dword event) {
  HostileInf h = Original(seconds, event);
  h.adCopy = true;
  h.crypt = CRYPT_UNCRYPTED;
  return h;
}

TEST_F(AdfcRows, TheCheckNeverWalksIntoALinkNorDeletesWhatItKeeps) {
  const std::vector<AdfcRow> rows = {
      {"copies behind a folder link out of the box",
       [this] {
         PutRecording(kAD + "/Film.rec", Original(3600, 0x0101));
         // Two short copies and a good one, all outside: none may be touched.
         for (const char *n : {"Film.rec", "Film-2.rec", "Film-3.rec"}) {
           std::string rel = std::string("Decrypted/") + n;
           PutOutside(rel, Recording(rel));
           PutOutside(rel + ".inf", Inf(Copy(n[4] == '.' ? 3590 : 3000, 0x0101)));
         }
         PutLink(kData + "/Decrypted", Outside("Decrypted"));
       },
       [this] {
         EXPECT_TRUE(LogWith("ADFC finished").empty());
         EXPECT_TRUE(LogWith("ADFC failed").empty());
         EXPECT_TRUE(box.Exists(kAD + "/Film.rec"));
       }},
      {"auto-descramble folder a link out of the box",
       [this] {
         // An original out there with three failed copies inside, and a
         // recording due to be moved there.
         PutOutside("AD/Show.rec", Recording("show original"));
         PutOutside("AD/Show.rec.inf", Inf(Original(1800, 0x0202)));
         PutRecording(kData + "/Show.rec", Copy(1500, 0x0202));
         PutRecording(kData + "/Serien/Show.rec", Copy(1500, 0x0202));
         PutRecording(kData + "/Neu/Show.rec", Copy(1500, 0x0202));
         HostileInf move;
         move.scanFlags = iqt_DoNotScan;
         PutRecording(kData + "/Pay.rec", move);
         MayChange(kData + "/Pay.rec.inf");
         PutLink(kAD, Outside("AD"));
       },
       [this] {
         EXPECT_TRUE(LogWith("ADFC failed").empty());
         EXPECT_TRUE(box.Exists(kData + "/Pay.rec"));
         EXPECT_TRUE(box.Exists(kData + "/Show.rec"));
         EXPECT_EQ(LogWith("'/mnt/hd/DataFiles/AutoDescramble' is not a real folder").size(), 2u)
             << "once for the check, once for the move";
       }},
      {"one copy under two names through a folder link",
       [this] {
         PutRecording(kAD + "/Film.rec", Original(3600, 0x0101));
         PutRecording(kData + "/Films/Film.rec", Copy(3590, 0x0101));
         PutLink(kData + "/Alias", "Films");
         MayChange(kAD + "/Film.rec");
         MayChange(kAD + "/Film.rec.inf");
         MayChange(kAD + "/Film.rec.nav");
       },
       [this] {
         EXPECT_EQ(LogWith("ADFC finished, keeping 'Film.rec.inf'").size(), 1u);
         EXPECT_TRUE(box.Exists(kData + "/Films/Film.rec"));
         EXPECT_TRUE(box.Exists(kData + "/Films/Film.rec.inf"));
         EXPECT_FALSE(box.Exists(kAD + "/Film.rec"));
       }},
      {"two links back to the same folder",
       [this] {
         PutRecording(kAD + "/Film.rec", Original(3600, 0x0101));
         PutLink(kData + "/l1", ".");
         PutLink(kData + "/l2", ".");
       },
       [this] {
         EXPECT_EQ(Report(kRepTapExit), "true");
         EXPECT_TRUE(box.Exists(kAD + "/Film.rec"));
         EXPECT_LT(ReportNumber(Report("idle_events")), 5000);
       }},
  };
  for (const AdfcRow &r : rows) {
    SCOPED_TRACE(r.name);
    RemoveTree(box.Host(kData));
    RemoveTree(outside);
    ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
    mayChange.clear();
    PutDir(kAD);
    r.setUp();
    ASSERT_EQ(RunHostile("", {"--max-seconds", "30"}), 0) << runOutput;
    r.check();
  }
}

// ---------------------------------------------------------------- the stripping tool

class StripRows : public LinksRows {
 protected:
  void SetUp() override {
    LinksRows::SetUp();
    PutSettings("TrimwellEnabled=2\r\n");
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Clipwright"));
    stream = StripTestStream(188, 6000);
    ASSERT_FALSE(stream.empty());
  }
  void TearDown() override {
    unsetenv("TRIMWELL_PACE_MS");
    LinksRows::TearDown();
  }
  // A shell script as the tool; $in and $out are its last two arguments.
  void PutToolScript(const std::string &body) {
    PutFile(kTool, "#!/bin/sh\nfor a; do in=$out; out=$a; done\n" + body);
  }
  void PutSource(const std::string &rec) {
    PutFile(rec, stream);
    PutFile(rec + ".inf", Inf(HostileInf()));
    PutFile(rec + ".nav", std::string(32 * 40, '\x01'));
    PutFile(rec.substr(0, rec.size() - 4) + ".cut", "cut list of " + rec);
  }
  std::string stream;
};

// A separate recording already named Film_strip.rec (with its header and cut
// list) beside Film.rec: the tool's output gets a free name, and only what
// the tool made is renamed or deleted, however the strip ends.
TEST_F(StripRows, TheOutputNameOfAnotherRecordingIsNeverTaken) {
  struct Row {
    const char *name;
    const char *script;
    bool stripped;  // Film.rec is the stripped file afterwards
  };
  static const Row kRows[] = {
      {"strip runs to its end", "", true},
      {"stop during the strip", "4.0 stop 0\n", false},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    RemoveTree(box.Host(kData));
    PutFile(kTool, ReadWhole(BuiltTool()));
    PutSource(kData + "/Film.rec");
    HostileInf done;
    done.scanFlags = mvt_HasBeenScanned | tw_HasBeenStripped;
    PutFile(kData + "/Film_strip.rec", Recording("another recording"));
    PutFile(kData + "/Film_strip.rec.inf", Inf(done));
    PutFile(kData + "/Film_strip.rec.nav", std::string(32 * 25, '\x02'));
    PutFile(kData + "/Film_strip.cut", "cut list of the other recording");
    mayChange.clear();
    if (r.stripped) {
      for (const char *s : {"Film.rec", "Film.rec.inf", "Film.rec.nav", "Film.cut"})
        MayChange(kData + "/" + s);
    }
    if (!r.stripped) setenv("TRIMWELL_PACE_MS", "1000", 1);
    ASSERT_EQ(RunHostile(r.script, {"--speed", r.stripped ? "0" : "1"}), 0) << runOutput;
    unsetenv("TRIMWELL_PACE_MS");
    EXPECT_EQ(Report(kRepTapExit), "true");
    const std::string film = box.ReadFile(kData + "/Film.rec");
    EXPECT_EQ(film != stream, r.stripped);
    if (r.stripped) {
      EXPECT_EQ(PidCounts(film, 188).count(kNullPid), 0u);
    }
    // No trace of the free name the tool wrote to.
    for (const std::string &n : box.List(kData)) {
      EXPECT_EQ(n.find("Film_strip-"), std::string::npos) << n;
    }
  }
}

// Tools whose output must not replace the recording, and a tool that floods
// its progress pipe; in every row the recording and its sidecars survive or
// are replaced by a proper stripped file, and the run ends (a flooding tool
// used to block on its full pipe until the safety stop).
TEST_F(StripRows, OnlyAStrippedTransportStreamReplacesTheRecording) {
  const std::string real = BuiltTool();
  struct Row {
    const char *name;
    std::string body;
    bool replaced;
    const char *logged;
  };
  const std::vector<Row> rows = {
      {"output is no transport stream", "printf 'not a stream at all' > \"$out\"\nexit 0\n", false,
       "  ...the stripped file is no transport stream; the recording stays as it was"},
      {"output larger than the source", "cat \"$in\" \"$in\" > \"$out\"\nexit 0\n", false,
       "  ...the stripped file is larger than the recording; the recording stays as it was"},
      {"tool floods its progress pipe",
       "head -c 3000000 /dev/zero | tr '\\000' '7' >&2\nexec '" + real + "' \"$@\"\n", true, nullptr},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    RemoveTree(box.Host(kData));
    PutToolScript(r.body);
    PutSource(kData + "/Film.rec");
    mayChange.clear();
    if (r.replaced) {
      for (const char *s : {"Film.rec", "Film.rec.inf", "Film.rec.nav", "Film.cut"})
        MayChange(kData + "/" + s);
    }
    ASSERT_EQ(RunHostile("", {"--max-seconds", "120"}), 0) << runOutput;
    EXPECT_EQ(Report(kRepTapExit), "true");
    EXPECT_EQ(box.ReadFile(kData + "/Film.rec") != stream, r.replaced);
    if (r.logged) {
      EXPECT_EQ(LogWith(r.logged).size(), 1u);
    }
    // A refused output stays where the tool wrote it, as after a failed run.
    EXPECT_EQ(box.Exists(kData + "/Film_strip.rec"), !r.replaced);
  }
}

// The tool's log with a link in its place.
TEST_F(StripRows, ToolLogLinkedOutOfTheBoxIsReplaced) {
  PutFile(kTool, ReadWhole(BuiltTool()));
  PutSource(kData + "/Film.rec");
  for (const char *s : {"Film.rec", "Film.rec.inf", "Film.rec.nav", "Film.cut"}) MayChange(kData + "/" + s);
  PutOutside("tool.log", "sentinel");
  PutLink(kToolLog, Outside("tool.log"));
  ASSERT_EQ(RunHostile(), 0) << runOutput;
  EXPECT_TRUE(IsRegular(box.Host(kToolLog)));
  EXPECT_NE(box.ReadFile(kToolLog).find("Called:  Trimwell -s"), std::string::npos);
}

// ---------------------------------------------------------------- boxsim's end

// The process whose id the tool wrote; 0 when it has gone (or is a zombie
// that nobody waits for any more).
bool Alive(pid_t pid) {
  std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// However boxsim ends while the stripping tool runs, the tool ends with it.
TEST_F(StripRows, NoChildOfThePlugInOutlivesBoxsim) {
  struct Row {
    const char *name;
    const char *action;  // what the tool does to boxsim once it runs
    const char *script;
    std::vector<std::string> options;
    int status;
  };
  const std::vector<Row> rows = {
      {"safety stop", "", "", {"--max-seconds", "8"}, 1},
      {"script quit", "", "6.0 quit\n", {}, 0},
      {"terminate signal", "kill -TERM $PPID\n", "", {}, 1},
      {"kill signal", "kill -KILL $PPID\n", "", {}, 128 + SIGKILL},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    RemoveTree(box.Host(kData));
    const std::string pidFile = box.root() + "/tool.pid";
    unlink(pidFile.c_str());
    PutToolScript("echo $$ > '" + pidFile + "'\n" + r.action + "exec sleep 300\n");
    PutSource(kData + "/Film.rec");
    expectReport = r.status != 128 + SIGKILL;
    EXPECT_EQ(RunHostile(r.script, r.options), r.status) << runOutput;
    pid_t pid = (pid_t)atol(ReadWhole(pidFile).c_str());
    ASSERT_GT(pid, 0) << "the tool never ran";
    bool alive = true;
    for (int i = 0; i < 100 && (alive = Alive(pid)); i++) usleep(50000);
    EXPECT_FALSE(alive);
    if (alive) kill(pid, SIGKILL);
  }
}

}  // namespace
