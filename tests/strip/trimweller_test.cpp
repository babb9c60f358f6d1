// The stripping tool's control with real child processes on a box root: the
// command line and header in the tool log, progress records from the pipe,
// the stripped recording taking the source's place, failed runs that change
// nothing, and a cancel that kills the tool and removes its partial output.
#include <gtest/gtest.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "strip/Trimweller.h"
#include "tests/strip/striptest.h"
#include "tests/support/boxhost.h"

namespace {

// Runs the strip control from launch to replacement on a box root where a real executable plays
// the tool. A typical test writes a recording, calls Trimweller_Launch, polls
// Trimweller_WaitFinished until the child has ended, then calls Trimweller_Finish or
// Trimweller_Cancel and compares the recordings folder with what it expects. The control keeps its
// state in globals such as Trimwell_Pid, Trimwell_Return and the TW_ names, so a run must be over
// before the next test starts. The tool's output has to be read before a successful
// Trimweller_Finish, because that call gives it the source's name.
const char kTool[] = "/mnt/hd/ProgramFiles/Trimwell";
const char kLog[] = "/mnt/hd/ProgramFiles/Settings/Clipwright/Trimwell.log";
const char kDir[] = "/mnt/hd/DataFiles";

// Paths come in two forms here: box paths go to the control and to the box methods, while system
// calls such as unlink, access and symlink need box.Host around them.
class TrimwellerTest : public BoxHostTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box.MakeDir(kDir));
    // MakeDir creates the parents too, so this also provides the ProgramFiles folder that the tool
    // is installed into.
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Clipwright"));
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early, possibly with its tool still running; the cancel ends
    // that child so that it cannot reach into the next test.
    Trimweller_Cancel();
    // The variable belongs to the whole test process and is inherited by children, so a pace left
    // set would slow the tools of later tests.
    unsetenv("TRIMWELL_PACE_MS");
  }
  void InstallBuiltTool() {
    ASSERT_TRUE(WriteWhole(box.Host(kTool), ReadWhole(BuiltTool()), 0755));
  }
  // A shell tool; $2 is the input, $3 the output when no option is given.
  void InstallScript(const std::string &body, int mode = 0755) {
    // FailedRunsChangeNoFile passes 0644 as the mode to get a script that is present but cannot be
    // executed.
    ASSERT_TRUE(WriteWhole(box.Host(kTool), "#!/bin/sh\n" + body + "\n", mode));
  }
  std::string Rec(const std::string &name) { return std::string(kDir) + "/" + name; }
  // Polls until the tool has ended; false after 20 s.
  bool WaitEnd(int *percent = nullptr) {
    // 4000 polls with 5 ms between them make the 20 s. The polls also take in the progress, so
    // percent holds the value of the last one.
    for (int i = 0; i < 4000; i++) {
      if (Trimweller_WaitFinished(percent)) return true;
      usleep(5000);
    }
    return false;
  }
  // Every file of the recordings folder with its contents.
  std::map<std::string, std::string> Folder() {
    std::map<std::string, std::string> out;
    // A dangling link is listed by name but reads as an empty string, so its presence is still
    // part of a comparison.
    for (const std::string &n : box.List(kDir)) out[n] = box.ReadFile(Rec(n));
    return out;
  }
};

// ---------------------------------------------------------------- command line
struct OptionCase {
  int epg, teletext, subtitles;
  const char *options;
};
// Subtitles change the command only together with teletext: {0, 1, 1} turns -t into -tt, while {0,
// 0, 1} gives the same bare -s as {0, 0, 0}.
static const OptionCase kOptionCases[] = {
    {1, 1, 1, " -s -e -tt"}, {1, 0, 0, " -s -e"}, {0, 1, 0, " -s -t"},
    {0, 1, 1, " -s -tt"},    {0, 0, 1, " -s"},    {0, 0, 0, " -s"},
};

TEST_F(TrimwellerTest, ToolLogShowsHeaderAndCommandLine) {
  InstallBuiltTool();
  // The day of the month is two characters wide and padded with a blank, so the 5th appears as "
  // 5"; a blank also stands between the year and the line end.
  const std::regex header(
      "\r\n={57}\r\n\\*\\*\\* Trimwell started [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
      "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} \r\n");
  for (const OptionCase &c : kOptionCases) {
    SCOPED_TRACE(c.options);
    // The previous row ended with the stripped file in the place of Film.rec, so the full stream
    // is written anew for each row.
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec"), StripTestStream(188, 200)));
    // With the old log gone the header must be the very first thing in the file, which the check
    // for position 0 relies on.
    unlink(box.Host(kLog).c_str());
    ASSERT_EQ(1, Trimweller_Launch(Rec("Film.rec").c_str(), c.epg, c.teletext, c.subtitles));
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(0, Trimwell_Return);
    std::string log = box.ReadFile(kLog);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, header)) << log;
    EXPECT_EQ(0, m.position(0));
    std::string called = "Called:  Trimwell" + std::string(c.options) + " " +
                         box.Host(Rec("Film.rec")) + " " + box.Host(Rec("Film_strip.rec")) + "\r\n";
    // The command line has to follow the header without a gap, so it is compared at exactly the
    // offset where the regex match ended.
    EXPECT_EQ(called, log.substr(m.length(0), called.size()));
    // Then the tool's own output.
    EXPECT_NE(std::string::npos, log.find("Packets: ", m.length(0) + called.size()));
    EXPECT_EQ("Film.rec", std::string(TW_OrigName));
    EXPECT_EQ("Film_strip.rec", std::string(TW_StripName));
    EXPECT_EQ("Film_bak.rec", std::string(TW_BakName));
    EXPECT_EQ(kDir, std::string(TW_OrigDir));
    EXPECT_EQ(kDir, std::string(TW_OutDir));
    // Moves the output away from Film_strip.rec. If it stayed, the next row would be given
    // Film_strip-2.rec and miss its expected command line.
    Trimweller_Finish(0);
  }
}

TEST_F(TrimwellerTest, BlankInNameIsQuotedOnlyInTheLog) {
  InstallBuiltTool();
  ASSERT_TRUE(box.WriteFile(Rec("My Film.rec"), StripTestStream(188, 200)));
  ASSERT_EQ(1, Trimweller_Launch(Rec("My Film.rec").c_str(), 0, 0, 0));
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(0, Trimwell_Return);  // the tool got the path as one argument
  // The file on disk carries the plain name, so the quotes were not passed on as part of the
  // output argument.
  EXPECT_TRUE(box.Exists(Rec("My Film_strip.rec")));
  std::string log = box.ReadFile(kLog);
  std::string called = "Called:  Trimwell -s \"" + box.Host(Rec("My Film.rec")) + "\" \"" +
                       box.Host(Rec("My Film_strip.rec")) + "\"\r\n";
  EXPECT_NE(std::string::npos, log.find(called)) << log;
}

TEST_F(TrimwellerTest, RunsWithoutLogFolder) {
  InstallBuiltTool();
  // SetUp made this folder; the run must neither fail without it nor create it again.
  RemoveTree(box.Host("/mnt/hd/ProgramFiles/Settings/Clipwright"));
  ASSERT_TRUE(box.WriteFile(Rec("Film.rec"), StripTestStream(188, 200)));
  ASSERT_EQ(1, Trimweller_Launch(Rec("Film.rec").c_str(), 0, 0, 0));
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(0, Trimwell_Return);
  EXPECT_FALSE(box.Exists("/mnt/hd/ProgramFiles/Settings/Clipwright"));
}

struct RefuseCase {
  const char *name;
  std::string path;
};

TEST_F(TrimwellerTest, RefusedPathsStartNothing) {
  InstallBuiltTool();
  // Launch needs room for the longer derived name: 118 letters plus ".rec" are 122 characters, and
  // "_strip" brings them to 128, which is refused. The 116-letter name below comes to 126 and is
  // accepted.
  const RefuseCase cases[] = {
      {"empty", ""},
      {"no folder", "Film.rec"},
      {"name too long for the stripped name", Rec(std::string(118, 'a') + ".rec")},
      {"folder too long", std::string(520, 'd') + "/Film.rec"},
  };
  for (const RefuseCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, Trimweller_Launch(c.path.c_str(), 1, 1, 1));
    // A refused launch leaves no process id, and WaitFinished answers 1 at once, so a caller that
    // polls anyway does not wait forever.
    EXPECT_EQ(0, Trimwell_Pid);
    EXPECT_EQ(1, Trimweller_WaitFinished(nullptr));
  }
  // The refusal comes before the tool log is opened, so not even a header is written.
  EXPECT_FALSE(box.Exists(kLog));
  // The longest name that still fits is taken.
  std::string longest = std::string(116, 'a') + ".rec";
  ASSERT_TRUE(box.WriteFile(Rec(longest), StripTestStream(188, 50)));
  EXPECT_EQ(1, Trimweller_Launch(Rec(longest).c_str(), 0, 0, 0));
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(0, Trimwell_Return);
}

struct NameCase {
  const char *name, *folder, *extension, *want;
};
// Only the last dot of the file name starts the extension: a.b.rec keeps "a.b", and the dot in
// Data.Files is left alone when the name has none. A name that is nothing but an extension leaves
// an empty stem.
static const NameCase kNameCases[] = {
    {"Film.rec", "/mnt/hd/DataFiles", ".cut", "/mnt/hd/DataFiles/Film.cut"},
    {"a.b.rec", "/mnt/hd/DataFiles", ".srt", "/mnt/hd/DataFiles/a.b.srt"},
    {"Film", "/mnt/hd/Data.Files", ".cut", "/mnt/hd/Data.Files/Film.cut"},
    {".rec", "/x", ".srt", "/x/.srt"},
};

TEST(GetFileNameFromRec, ReplacesTheExtensionOfTheFileName) {
  for (const NameCase &c : kNameCases) {
    SCOPED_TRACE(c.name);
    char out[512];
    // Filling the buffer with a non-zero byte makes a missing terminator show up as a wrong
    // string; zeroed memory would hide it.
    memset(out, 0x7F, sizeof out);
    ASSERT_EQ(1, GetFileNameFromRec(c.name, c.folder, c.extension, out));
    EXPECT_STREQ(c.want, out);
  }
  char out[512];
  // 600 characters cannot fit the 512-byte buffer, and the call must report that with 0 rather
  // than cut the name; a null name is refused the same way.
  EXPECT_EQ(0, GetFileNameFromRec(std::string(600, 'n').c_str(), "/x", ".cut", out));
  EXPECT_EQ(0, GetFileNameFromRec(nullptr, "/x", ".cut", out));
}

// ---------------------------------------------------------------- replacing
TEST_F(TrimwellerTest, StrippedRecordingTakesTheSourcesNames) {
  InstallBuiltTool();
  const std::string stream = StripTestStream(188, 900);
  std::string inf(2128, '\x22');
  inf[7] = 0x08;
  const std::string nav(320, '\x05'), cut = "cut list", srt = "1\n00:00:01,000 --> 00:00:02,000\nx\n";
  for (int keepBackup : {0, 1}) {
    SCOPED_TRACE(keepBackup);
    // The second pass must not find the first pass's files, since a leftover would change the
    // names chosen or the final comparison.
    for (const std::string &n : box.List(kDir)) unlink(box.Host(Rec(n)).c_str());
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec"), stream));
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec.inf"), inf));
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec.nav"), nav));
    ASSERT_TRUE(box.WriteFile(Rec("Film.cut"), cut));
    ASSERT_TRUE(box.WriteFile(Rec("Film.srt"), srt));
    ASSERT_TRUE(box.WriteFile(Rec("Other.rec"), "other"));
    ASSERT_EQ(1, Trimweller_Launch(Rec("Film.rec").c_str(), 1, 0, 0));
    Trimweller_Finish(keepBackup);  // still running: nothing yet
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(0, Trimwell_Return);
    // Read now, because after Finish these bytes are to be found under the source's names and the
    // expected folder is built from them.
    const std::string stripped = box.ReadFile(Rec("Film_strip.rec"));
    const std::string strippedInf = box.ReadFile(Rec("Film_strip.rec.inf"));
    // Guards the test itself: if the tool removed nothing, output and source would be alike and a
    // missing replacement would go unnoticed.
    ASSERT_LT(stripped.size(), stream.size());
    Trimweller_Finish(keepBackup);
    // Finish uses up the result. The exit status 0 turns into -1, so the finished run no longer
    // reads as a success waiting to be taken over.
    EXPECT_EQ(-1, Trimwell_Return);

    // The old .nav and .cut describe the unstripped stream and must not remain beside the new one,
    // while Film.srt stays in both passes. Other.rec shows that unrelated recordings are left
    // alone.
    std::map<std::string, std::string> want = {
        {"Film.rec", stripped}, {"Film.rec.inf", strippedInf}, {"Film.srt", srt},
        {"Other.rec", "other"}};
    // A kept backup is the whole source set, byte for byte. The subtitles then exist twice, as
    // Film.srt and as Film_bak.srt.
    if (keepBackup) {
      want["Film_bak.rec"] = stream;
      want["Film_bak.rec.inf"] = inf;
      want["Film_bak.rec.nav"] = nav;
      want["Film_bak.cut"] = cut;
      want["Film_bak.srt"] = srt;
    }
    EXPECT_EQ(want, Folder());
    // The launch passed 1 for epg, which adds -e, so EIT packets must be gone along with the null
    // packets.
    auto counts = PidCounts(box.ReadFile(Rec("Film.rec")), 188);
    EXPECT_EQ(0u, counts.count(kNullPid));
    EXPECT_EQ(0u, counts.count(kEitPid));
  }
}

// The source is set aside before the output takes its name. Another
// recording may already be called Film_bak.rec: it stays as it is, and a kept
// backup takes the next free name.
TEST_F(TrimwellerTest, BackupNameOfAnotherRecordingIsNeverTaken) {
  InstallBuiltTool();
  const std::string stream = StripTestStream(188, 900);
  const std::map<std::string, std::string> other = {
      {"Film_bak.rec", "another recording"}, {"Film_bak.rec.inf", "its header"},
      {"Film_bak.cut", "its cut list"}};
  for (int keepBackup : {0, 1}) {
    SCOPED_TRACE(keepBackup);
    for (const std::string &n : box.List(kDir)) unlink(box.Host(Rec(n)).c_str());
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec"), stream));
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec.inf"), "source header"));
    ASSERT_TRUE(box.WriteFile(Rec("Film.cut"), "source cut list"));
    for (auto &f : other) ASSERT_TRUE(box.WriteFile(Rec(f.first), f.second));
    ASSERT_EQ(1, Trimweller_Launch(Rec("Film.rec").c_str(), 0, 0, 0));
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(0, Trimwell_Return);
    const std::string stripped = box.ReadFile(Rec("Film_strip.rec"));
    const std::string strippedInf = box.ReadFile(Rec("Film_strip.rec.inf"));
    // ReadFile returns an empty string for a missing file, so this proves that the tool really
    // wrote a header before the folder is compared with it.
    ASSERT_FALSE(strippedInf.empty());
    Trimweller_Finish(keepBackup);

    // Starts from the other recording's files, so a changed or missing one fails the comparison
    // even when no backup is kept.
    std::map<std::string, std::string> want = other;
    want["Film.rec"] = stripped;
    want["Film.rec.inf"] = strippedInf;
    std::map<std::string, std::string> got = Folder();
    if (keepBackup) {
      want["Film_bak-2.rec"] = stream;
      want["Film_bak-2.rec.inf"] = "source header";
      want["Film_bak-2.cut"] = "source cut list";
    }
    EXPECT_EQ(want, got);
    // Checked in both passes: the source is set aside under this free name even when it is deleted
    // afterwards.
    EXPECT_STREQ(TW_BakName, "Film_bak-2.rec");
  }
}

// One way for a run to bring no usable output, with the result the control must report for it.
struct FailCase {
  const char *name;
  const char *script;  // null: no tool installed
  int mode;
  int exitCode;                       // Trimwell_Return after the end
  std::set<std::string> leftBehind;   // names the failed run adds
};

TEST_F(TrimwellerTest, FailedRunsChangeNoFile) {
  // A normal exit passes its status through, a death by signal gives -1, and a tool that cannot be
  // started gives 127. Status 0 alone is not enough: with a missing or empty output Finish must
  // still leave the source in place.
  const FailCase cases[] = {
      {"exit status 1 with output", "echo x > \"$3\"; echo y > \"$3.inf\"; exit 1", 0755, 1,
       {"Film_strip.rec", "Film_strip.rec.inf"}},
      {"killed with output", "echo x > \"$3\"; kill -9 $$", 0755, -1, {"Film_strip.rec"}},
      {"success without output", "exit 0", 0755, 0, {}},
      {"success with empty output", ": > \"$3\"; exit 0", 0755, 0, {"Film_strip.rec"}},
      {"not executable", "echo x > \"$3\"", 0644, 127, {}},
      {"missing", nullptr, 0, 127, {}},
  };
  for (const FailCase &c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string &n : box.List(kDir)) unlink(box.Host(Rec(n)).c_str());
    // Removes the previous row's tool, so that the row without a script really runs with none
    // installed.
    unlink(box.Host(kTool).c_str());
    if (c.script) InstallScript(c.script, c.mode);
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec"), "source"));
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec.inf"), "inf"));
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec.nav"), "nav"));
    ASSERT_TRUE(box.WriteFile(Rec("Film.srt"), "srt"));
    const auto before = Folder();
    ASSERT_EQ(1, Trimweller_Launch(Rec("Film.rec").c_str(), 0, 0, 0));
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(c.exitCode, Trimwell_Return);
    Trimweller_Finish(0);
    auto after = Folder();
    // Unlike a cancel, a failed run keeps what the tool wrote. Those names are checked and taken
    // out of the map, and the rest must equal the folder from before the launch.
    for (const std::string &n : c.leftBehind) {
      EXPECT_EQ(1u, after.count(n)) << n;
      after.erase(n);
    }
    EXPECT_EQ(before, after);
  }
}

// ---------------------------------------------------------------- output name
// Another recording may already be called Film_strip.rec, or only one of its
// side files be left: the tool writes to the first name none of whose side
// files exists, and however the strip ends, what was there stays untouched.
TEST_F(TrimwellerTest, OutputNameIsFreeForItsWholeSet) {
  InstallBuiltTool();
  const std::string stream = StripTestStream(188, 900);
  struct Row {
    const char *name;
    // A name ending in ">" is created as a symbolic link to a missing target, without the ">"; the
    // others become ordinary files.
    std::vector<std::string> taken;  // files there before
    const char *output;              // the name the tool writes to
  };
  // One file of a set is enough to rule the name out. In the last row Film_strip.rec blocks the
  // first name and a lone Film_strip-2.rec.nav blocks the second, so the output goes to
  // Film_strip-3.rec.
  const Row kRows[] = {
      {"nothing taken", {}, "Film_strip.rec"},
      {"another recording", {"Film_strip.rec", "Film_strip.rec.inf", "Film_strip.cut"}, "Film_strip-2.rec"},
      {"only its cut list", {"Film_strip.cut"}, "Film_strip-2.rec"},
      {"only its header", {"Film_strip.rec.inf"}, "Film_strip-2.rec"},
      {"only its cut backup", {"Film_strip.cut.bak"}, "Film_strip-2.rec"},
      {"a dangling link as its subtitles", {"Film_strip.srt>"}, "Film_strip-2.rec"},
      {"two taken", {"Film_strip.rec", "Film_strip-2.rec.nav"}, "Film_strip-3.rec"},
  };
  for (bool cancel : {false, true}) {
    for (const Row &r : kRows) {
      SCOPED_TRACE(std::string(r.name) + (cancel ? ", cancelled" : ", to its end"));
      for (const std::string &n : box.List(kDir)) unlink(box.Host(Rec(n)).c_str());
      ASSERT_TRUE(box.WriteFile(Rec("Film.rec"), stream));
      ASSERT_TRUE(box.WriteFile(Rec("Film.rec.inf"), std::string(2128, '\x11')));
      for (std::string t : r.taken) {
        if (t.back() == '>') {
          t.pop_back();
          // A check that follows links would call this name free, because the target does not
          // exist; the link itself must count as taken.
          ASSERT_EQ(0, symlink("nowhere", box.Host(Rec(t)).c_str()));
        } else {
          // The contents include the file's own name, so files swapped or overwritten by one
          // another show up in the comparison.
          ASSERT_TRUE(box.WriteFile(Rec(t), "kept " + t));
        }
      }
      auto before = Folder();
      // The pace slows the built tool down, so that the cancel meets it while it is still working;
      // the other pass runs at full speed.
      setenv("TRIMWELL_PACE_MS", cancel ? "300" : "0", 1);
      ASSERT_EQ(1, Trimweller_Launch(Rec("Film.rec").c_str(), 0, 0, 0));
      // The output name is settled by the launch itself, before the tool has created anything.
      EXPECT_STREQ(TW_StripName, r.output);
      if (cancel) {
        int percent = 0;
        // Waits up to 10 s for the partial output. The assertion inside fails if the tool ends
        // first, since the cancel would then have nothing to interrupt.
        for (int i = 0; i < 2000 && !box.Exists(Rec(r.output)); i++) {
          ASSERT_EQ(0, Trimweller_WaitFinished(&percent));
          usleep(5000);
        }
        ASSERT_TRUE(box.Exists(Rec(r.output)));
        Trimweller_Cancel();
        // The cancel may delete only the set this run was given; the files that blocked the
        // earlier names must still be there unchanged.
        EXPECT_EQ(before, Folder());
        continue;
      }
      ASSERT_TRUE(WaitEnd());
      ASSERT_EQ(0, Trimwell_Return);
      Trimweller_Finish(0);
      auto after = Folder();
      EXPECT_EQ(0u, PidCounts(after["Film.rec"], 188).count(kNullPid)) << "stripped in place";
      EXPECT_EQ(1u, after.count("Film.rec.inf"));
      // The source and its header are meant to change, so both leave the comparison; whatever else
      // was in the folder must be the same as before.
      before.erase("Film.rec");
      before.erase("Film.rec.inf");
      after.erase("Film.rec");
      after.erase("Film.rec.inf");
      EXPECT_EQ(before, after);
    }
  }
}

// ---------------------------------------------------------------- output check
// A tool may end with status 0 and still leave something that is no stripped
// recording: only a transport stream (188- or 192-byte units) no larger than
// the source takes the source's place; anything else is logged and left.
TEST_F(TrimwellerTest, OnlyATransportStreamNoLargerThanTheSourceReplacesIt) {
  const std::string source = StripTestStream(188, 300);
  const std::string m2ts = StripTestStream(192, 100);
  // The prepared files lie outside the recordings folder, where the clearing at the start of each
  // row does not reach them.
  ASSERT_TRUE(WriteWhole(box.root() + "/m2ts", m2ts));
  // 101 bytes that begin with the sync byte 0x47: less than one 188-byte packet, so a right first
  // byte alone must not pass for a stream.
  ASSERT_TRUE(WriteWhole(box.root() + "/short", std::string("\x47") + std::string(100, '\0')));
  struct Row {
    const char *name;
    std::string script;  // $2 the input, $3 the output
    bool replaced;
    const char *logged;  // the log line when refused
  };
  // The rows keep bare pointers into these two strings, so both must live as long as kRows.
  const std::string noStream = "  ...the stripped file is no transport stream; the recording stays as it was";
  const std::string larger = "  ...the stripped file is larger than the recording; the recording stays as it was";
  // The size rows sit on the boundary: an exact copy of the source is accepted, and the same copy
  // with one byte added is refused.
  const Row kRows[] = {
      {"text", "printf 'not a stream' > \"$3\"", false, noStream.c_str()},
      {"one sync byte, then nothing", "cp '" + box.root() + "/short' \"$3\"", false, noStream.c_str()},
      {"twice the source", "cat \"$2\" \"$2\" > \"$3\"", false, larger.c_str()},
      {"the source one byte longer", "cp \"$2\" \"$3\"; printf x >> \"$3\"", false, larger.c_str()},
      {"as large as the source", "cp \"$2\" \"$3\"", true, nullptr},
      {"a smaller stream of 192-byte units", "cp '" + box.root() + "/m2ts' \"$3\"", true, nullptr},
  };
  const std::string log = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log";
  // The log makes its folders on its first line of a process only.
  ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Morvantide"));
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    for (const std::string &n : box.List(kDir)) unlink(box.Host(Rec(n)).c_str());
    // Without this, a refusal logged by an earlier row could satisfy the search in this one.
    unlink(box.Host(log).c_str());
    InstallScript(r.script);
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec"), source));
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec.inf"), "inf"));
    ASSERT_EQ(1, Trimweller_Launch(Rec("Film.rec").c_str(), 0, 0, 0));
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(0, Trimwell_Return);
    const std::string output = box.ReadFile(Rec("Film_strip.rec"));
    Trimweller_Finish(0);
    if (r.replaced) {
      // Compared inside EXPECT_TRUE so that a mismatch does not print whole binary streams.
      EXPECT_TRUE(box.ReadFile(Rec("Film.rec")) == output);
      EXPECT_FALSE(box.Exists(Rec("Film_strip.rec")));
      // These scripts write no header of their own, so after a replacement there must be none,
      // rather than the old one beside a different stream.
      EXPECT_FALSE(box.Exists(Rec("Film.rec.inf"))) << "the source's header went with it";
    } else {
      EXPECT_TRUE(box.ReadFile(Rec("Film.rec")) == source);
      EXPECT_EQ(box.ReadFile(Rec("Film.rec.inf")), "inf");
      EXPECT_TRUE(box.ReadFile(Rec("Film_strip.rec")) == output) << "left as the tool wrote it";
      EXPECT_NE(box.ReadFile(log).find(r.logged), std::string::npos) << box.ReadFile(log);
    }
  }
}

// ---------------------------------------------------------------- progress
// The tool writes its records in pieces that need not end with a record; each
// poll takes everything the pipe holds and reports the last complete record,
// the rest waiting for the next poll.
TEST_F(TrimwellerTest, EachPollReportsTheLastCompleteRecord) {
  struct Stage {
    const char *written;  // printf text the tool writes at this stage
    int percent;          // what the poll after it reports
  };
  // The text passes through the shell's printf, so "%%" reaches the pipe as one "%" and the
  // escaped "\r\n" as two bytes. The third stage sends 15 bytes: two records of six, and three
  // bytes that must wait for the fourth stage.
  static const Stage kStages[] = {
      {" 42%%", 0},                      // four bytes of a record
      {"\\r\\n", 42},                    // its last two
      {" 57%%\\r\\n 63%%\\r\\n  7", 63},  // two records and the start of a third
      {"0%%\\r\\n", 70},                 // the third completed
  };
  std::string script;
  for (size_t i = 0; i < sizeof kStages / sizeof kStages[0]; i++) {
    const std::string n = std::to_string(i);
    script += "while [ ! -e \"$3.go" + n + "\" ]; do sleep 0.01; done\n";
    // The .done file is touched only after printf has written, so once it exists the bytes are
    // already in the pipe and the very next poll must see them.
    script += std::string("printf '") + kStages[i].written + "' >&2; touch \"$3.done" + n + "\"\n";
  }
  // Keeps the tool alive through the last stage; otherwise a poll could return 1 where the test
  // expects a running tool.
  script += "while [ ! -e \"$3.end\" ]; do sleep 0.01; done";
  InstallScript(script);
  // The same host path the script receives as $3, so that both sides mean the same signal files.
  const std::string out = box.Host(Rec("Film_strip.rec"));
  auto waitFor = [](const std::string &path) {
    for (int i = 0; i < 2000 && access(path.c_str(), F_OK) != 0; i++) usleep(5000);
    return access(path.c_str(), F_OK) == 0;
  };
  ASSERT_TRUE(box.WriteFile(Rec("Film.rec"), "source"));
  ASSERT_EQ(1, Trimweller_Launch(Rec("Film.rec").c_str(), 0, 0, 0));
  // A value no poll would give here, so the next check proves that WaitFinished writes 0 before
  // there is any progress.
  int percent = -5;
  ASSERT_EQ(0, Trimweller_WaitFinished(&percent));
  EXPECT_EQ(0, percent);
  for (size_t i = 0; i < sizeof kStages / sizeof kStages[0]; i++) {
    SCOPED_TRACE(kStages[i].written);
    ASSERT_TRUE(WriteWhole(out + ".go" + std::to_string(i), ""));
    ASSERT_TRUE(waitFor(out + ".done" + std::to_string(i)));
    ASSERT_EQ(0, Trimweller_WaitFinished(&percent));
    EXPECT_EQ(kStages[i].percent, percent);
    // Nothing new: the same percentage again.
    ASSERT_EQ(0, Trimweller_WaitFinished(&percent));
    EXPECT_EQ(kStages[i].percent, percent);
  }
  ASSERT_TRUE(WriteWhole(out + ".end", ""));
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(0, Trimwell_Return);
}

// The records as the polls hand them over, without a tool: the pieces one
// case takes, one after the other, and the percentage after each.
TEST(TrimwellerProgress, PiecesMakeRecordsWhereverTheyEnd) {
  struct Piece {
    std::string bytes;
    int percent;
  };
  struct Case {
    const char *name;
    std::vector<Piece> pieces;
  };
  // Records are counted in sixes, not by line end: "abcdef" is a full record and gives 0. The tab
  // row's first piece has seven bytes, so its "\n" is held over; the next record is then
  // "\n+12%\r", and skipping white space still gives 12.
  const Case kCases[] = {
      {"one record", {{" 42%\r\n", 42}}},
      {"four bytes, then two", {{" 42%", 0}, {"\r\n", 42}}},
      {"a byte at a time", {{"1", 0}, {"0", 0}, {"0", 0}, {"%", 0}, {"\r", 0}, {"\n", 100}}},
      {"the last of two records counts", {{" 57%\r\n 63%\r\n", 63}}},
      {"a record and a half, then the rest", {{" 57%\r\n  7", 57}, {"0%\r\n", 70}}},
      {"blanks, tab and sign", {{"\t -8%\r\n", -8}, {"+12%\r\n", 12}}},
      {"no number", {{" 42%\r\n", 42}, {"abcdef", 0}}},
      {"a NUL byte ends the number", {{std::string(" 4\0" "9%\r", 6), 4}}},
      {"nothing taken", {{"", 0}, {" 42%\r\n", 42}, {"", 42}}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Percentage and held-over bytes are global, so without the reset a byte left by one case
    // would shift the records of the next.
    Trimweller_ResetProgress();
    for (const Piece &p : c.pieces) {
      Trimweller_TakeProgress(p.bytes.data(), (int)p.bytes.size());
      EXPECT_EQ(Trimwell_Percent, p.percent) << "after \"" << p.bytes << "\"";
    }
  }
  // A reset forgets the percentage and the bytes of a partial record.
  Trimweller_TakeProgress(" 42%", 4);
  // If the four bytes survived, the next piece would complete " 42% 6" and the percentage would be
  // 42 instead of 63.
  Trimweller_ResetProgress();
  EXPECT_EQ(Trimwell_Percent, 0);
  Trimweller_TakeProgress(" 63%\r\n", 6);
  EXPECT_EQ(Trimwell_Percent, 63);
  // A null buffer is ignored even when a length comes with it, and the last percentage stays.
  Trimweller_TakeProgress(nullptr, 6);
  EXPECT_EQ(Trimwell_Percent, 63);
  Trimweller_ResetProgress();
}

// A tool that writes far more progress than one poll of the old kind could
// take: it never blocks on a full pipe, so it ends after a few polls.
TEST_F(TrimwellerTest, AFloodingToolNeverBlocksOnItsPipe) {
  // 333333 records "888888", then the last one.
  InstallScript("head -c 1999998 /dev/zero | tr '\\000' '8' >&2; printf ' 99%%\\r\\n' >&2; touch \"$3\"");
  ASSERT_TRUE(box.WriteFile(Rec("Film.rec"), "source"));
  ASSERT_EQ(1, Trimweller_Launch(Rec("Film.rec").c_str(), 0, 0, 0));
  int polls = 0, percent = 0;
  // The tool writes about 2 MB, far more than a pipe holds, so it can end only if the polls keep
  // emptying the pipe. A blocked tool would run into the limit of 4000 polls, about 20 s.
  while (!Trimweller_WaitFinished(&percent) && polls < 4000) {
    polls++;
    usleep(5000);
  }
  EXPECT_LT(polls, 4000) << "the tool did not end";
  // 1999998 is a multiple of six, so the final record starts on a record boundary and is read as
  // 99.
  EXPECT_EQ(99, percent);
  EXPECT_EQ(0, Trimwell_Return);
}

// ---------------------------------------------------------------- cancel
TEST_F(TrimwellerTest, CancelKillsTheToolAndRemovesItsOutput) {
  struct Case {
    const char *name;
    bool builtTool;
  };
  // The second tool ignores SIGTERM and loops forever, so a polite request cannot end it; it also
  // writes a file for each kind of side file, which the cancel has to remove as well.
  static const Case kCases[] = {{"stand-in tool, slowed down", true},
                                {"tool that never ends", false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    for (const std::string &n : box.List(kDir)) unlink(box.Host(Rec(n)).c_str());
    if (c.builtTool) {
      InstallBuiltTool();
      setenv("TRIMWELL_PACE_MS", "300", 1);
    } else {
      InstallScript(
          "echo x > \"$3\"; echo i > \"$3.inf\"; echo n > \"$3.nav\"; "
          "echo c > \"${3%.rec}.cut\"; echo s > \"${3%.rec}.srt\"; "
          "trap '' TERM; while true; do sleep 0.05; done");
    }
    // Together with the pace, a long recording keeps the built tool busy until the cancel.
    const std::string stream = StripTestStream(188, 20000);
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec"), stream));
    ASSERT_TRUE(box.WriteFile(Rec("Film.rec.inf"), "inf"));
    const auto before = Folder();
    ASSERT_EQ(1, Trimweller_Launch(Rec("Film.rec").c_str(), 0, 0, 0));
    // Saved before the cancel, which sets Trimwell_Pid to 0.
    const int pid = Trimwell_Pid;
    int percent = 0;
    // The cancel should strike in the middle of the work: the output must exist, and the built
    // tool must have reported progress too. The script never reports any, so it is exempt from
    // that condition.
    for (int i = 0; i < 4000 && !(box.Exists(Rec("Film_strip.rec")) &&
                                  (percent > 0 || !c.builtTool) && box.List(kDir).size() > 2);
         i++) {
      ASSERT_EQ(0, Trimweller_WaitFinished(&percent));
      usleep(5000);
    }
    ASSERT_TRUE(box.Exists(Rec("Film_strip.rec")));
    Trimweller_Cancel();
    EXPECT_EQ(0, Trimwell_Pid);
    // Signal 0 only asks whether the process exists. ESRCH shows that the child was also reaped,
    // since a zombie would still be found.
    EXPECT_EQ(-1, kill(pid, 0));
    EXPECT_EQ(ESRCH, errno);
    EXPECT_EQ(1, Trimweller_WaitFinished(&percent));
    EXPECT_EQ(before, Folder());
  }
}

}  // namespace

namespace {

// The firmware's thread may block or ignore signals; the tool must not inherit that.
TEST_F(TrimwellerTest, CancelReachesAToolStartedFromAThreadThatBlocksTheSignal) {
  // The trap leaves its mark beside the source, outside the output set that a cancel deletes. The
  // .ready file appears only once the trap is in place.
  InstallScript(
      "trap 'echo term > \"$2.term\"; exit 0' TERM; touch \"$2.ready\"\n"
      "while true; do sleep 0.05; done");
  ASSERT_TRUE(box.WriteFile(Rec("Film.rec"), "source"));
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // Both a blocked signal mask and an ignored signal survive fork and exec, so the launch has to
  // undo them for the child. A shell that starts with SIGTERM ignored could not even set its trap.
  ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &term, &old));
  void (*oldHandler)(int) = signal(SIGTERM, SIG_IGN);
  const int launched = Trimweller_Launch(Rec("Film.rec").c_str(), 0, 0, 0);
  // Handler and mask are put back before the launch result is checked, so a failed launch does not
  // leave the test process ignoring SIGTERM.
  signal(SIGTERM, oldHandler);
  ASSERT_EQ(0, pthread_sigmask(SIG_SETMASK, &old, nullptr));
  ASSERT_EQ(1, launched);
  const std::string ready = box.Host(Rec("Film.rec.ready"));
  // Cancelling before the trap is set would kill the shell by the signal's default action, and no
  // .term file would be written.
  for (int i = 0; i < 2000 && access(ready.c_str(), F_OK) != 0; i++) usleep(5000);
  ASSERT_EQ(0, access(ready.c_str(), F_OK));
  Trimweller_Cancel();
  // The file proves that SIGTERM arrived and that the cancel gave the tool time to act on it; the
  // shell runs the trap only after its current 50 ms sleep.
  EXPECT_EQ("term\n", box.ReadFile(Rec("Film.rec.term")));
}

}  // namespace
