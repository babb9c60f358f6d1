// Counting a run from the plug-in's log lines, for the outcomes a real run on
// a PC does not readily produce: renames and moves that fail (told on the line
// after them), recoveries that take a second name, a nav job that found no
// pictures, a stop, another language's "Processing" line. The lines are the
// texts the plug-in writes, with their time stamps and CR LF.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/runlog.h"
#include "tests/e2e/e2e_run.h"

namespace {

// Joins the texts into one log in the form TallyRunLog reads, so the tables below hold only the
// messages. The stamp is the same on each line: the order of the lines carries the meaning, not
// their times.
std::string Log(const std::vector<std::string> &texts) {
  std::string log;
  for (const std::string &t : texts) log += "2026-12-22 10:00:01 " + t + "\r\n";
  return log;
}

// Feeds each row to TallyRunLog as a log of its own and checks three things: the count of each
// kind, the recordings named as problems, and the number of lines read. An outcome counted twice,
// or under two kinds, fails even where the row names only one of them.
TEST(RunLog, CountsEachOutcomeOnce) {
  struct Row {
    const char *name;
    std::vector<std::string> lines;
    // Keys must be ones that RunLogKinds lists, since the check goes through that list and would
    // pass over any other.
    std::map<std::string, int> counts;  // kinds not named must stay 0
    // Failures and recordings left alone belong here, successes do not. In the row of nav jobs A
    // and F were built, so only B, C, D and E are expected.
    std::vector<std::string> problemAt;  // recording of each problem, in order
  };
  // A "renaming to" or "moving to" line is a success only if no failure follows. In the first row
  // the first name fails and the second stands, which makes one recovery and no problem; the state
  // machine's line in between must not settle the matter early. A header with no renaming line,
  // such as #5.rcn, counts as nothing. The number in brackets decides between two kinds: a new nav
  // with 0 records is nav_no_pictures, one with 12 is nav_kept. The German row shows that the
  // recording is found without the English word.
  const std::vector<Row> rows = {
      {"recording recovered under its second name",
       {"RCN REC: '/mnt/hd/DataFiles/#1.rcn'", "  ...renaming to '/mnt/hd/DataFiles/News - x.rec'",
        "  ...renaming failed", "  ...renaming to '/mnt/hd/DataFiles/#1.rcn.rec'",
        "Building RCN data table..."},
       {{"recovered_recordings", 1}},
       {}},
      {"the state machine's line inside the recovery thread's block",
       {"STATE_RCN", "RCN REC: '/mnt/hd/DataFiles/#1.rcn'", "STATE_RCNWaitThread",
        "  ...NWID=0x0085, PSID=0x0421, SID=0x2b66, EventID=0x1234",
        "  ...renaming to '/mnt/hd/DataFiles/News - x.rec'", "STATE_RCNWaitThread",
        "  ...renaming failed", "  ...renaming to '/mnt/hd/DataFiles/#1.rcn.rec'"},
       {{"recovered_recordings", 1}},
       {}},
      {"recording not renamed at all",
       {"RCN REC: '/mnt/hd/DataFiles/#1.rcn'", "  ...renaming to '/mnt/hd/DataFiles/A.rec'",
        "  ...renaming failed", "  ...renaming to '/mnt/hd/DataFiles/#1.rcn.rec'", "  ...renaming failed"},
       {{"recovery_failed", 1}},
       {"/mnt/hd/DataFiles/#1.rcn"}},
      {"header and nav recovered, a second header left",
       {"RCN INF: '/mnt/hd/DataFiles/#2.rcn'", "  ...NWID=0x0085, PSID=0x0421, SID=0x2b66, EventID=0x1234",
        "  ...renaming to '/mnt/hd/DataFiles/A.rec.inf'", "RCN INF: '/mnt/hd/DataFiles/#5.rcn'",
        "  ...NWID=0x0085, PSID=0x0421, SID=0x2b66, EventID=0x4321", "RCN SD NAV: '/mnt/hd/DataFiles/#3.rcn'",
        "  ...renaming to '/mnt/hd/DataFiles/A.rec.nav'"},
       {{"recovered_headers", 1}, {"recovered_navs", 1}},
       {}},
      {"moves: one done, one failed, one into a link",
       {"Processing 06 /mnt/hd/DataFiles/A.rec", "  ...moving to AutoDescramble.",
        "Processing 03 /mnt/hd/DataFiles/B.rec", "  ...file contains encrypted packets. Moving to AutoDescramble.",
        "  ...failed to move '/mnt/hd/DataFiles/B.rec' to AutoDescramble",
        "Processing 06 /mnt/hd/DataFiles/C.rec", "  ...moving to AutoDescramble.",
        "  ...'/mnt/hd/DataFiles/AutoDescramble' is not a real folder: not moved"},
       {{"moved_to_autodescramble", 1}, {"move_failed", 2}},
       {"/mnt/hd/DataFiles/B.rec", "/mnt/hd/DataFiles/C.rec"}},
      {"a move told on the log's last line",
       {"Processing 06 /mnt/hd/DataFiles/A.rec", "  ...moving to AutoDescramble."},
       {{"moved_to_autodescramble", 1}},
       {}},
      {"nav jobs: built, no pictures, old kept, no video, encrypted",
       {"Processing 02 /mnt/hd/DataFiles/A.rec", "  ...SD nav successfully created (98 records).",
        "Processing 02 /mnt/hd/DataFiles/B.rec",
        "  ...new nav has less records than the old one (0). Keeping the old nav.",
        "Processing 03 /mnt/hd/DataFiles/C.rec",
        "  ...new nav has less records than the old one (12). Keeping the old nav.",
        "Processing 02 /mnt/hd/DataFiles/D.rec", "  ...found video stream at PID 0x0000",
        "Processing 02 /mnt/hd/DataFiles/E.rec", "  ...file contains encrypted packets. Stopping scan.",
        "Processing 02 /mnt/hd/DataFiles/F.rec", "  ...HD nav successfully created (298 records)."},
       {{"navs_built", 2}, {"nav_no_pictures", 1}, {"nav_kept", 1}, {"nav_no_video", 1}, {"nav_encrypted", 1}},
       {"/mnt/hd/DataFiles/B.rec", "/mnt/hd/DataFiles/C.rec", "/mnt/hd/DataFiles/D.rec",
        "/mnt/hd/DataFiles/E.rec"}},
      {"file list: repairs, a header that cannot be rebuilt, CI+",
       {"Removed orphaned '/mnt/hd/DataFiles/Old.cut'",
        "Corrected file name '/mnt/hd/DataFiles/Caf\xE9.rec' to '/mnt/hd/DataFiles/Caf\xC3\xA9.rec'",
        "Missing INF '/mnt/hd/DataFiles/Short.rec'", "  ...failed to read the first 30000 TS packets.",
        "Missing INF '/mnt/hd/DataFiles/Doc.rec'", "  ...successfully recreated the .inf",
        "Corrected file time stamp of '/mnt/hd/DataFiles/Old.rec' to 2026-12-20 20:15",
        "'/mnt/hd/DataFiles/CI.rec' might be a CI+ recording. Ignoring it.",
        "1 file found, 1 file marked for Mvt processing."},
       {{"orphans_removed", 1}, {"names_repaired", 1}, {"header_too_short", 1}, {"headers_rebuilt", 1},
        {"time_stamps_repaired", 1}, {"ci_plus", 1}},
       {"/mnt/hd/DataFiles/Short.rec", "/mnt/hd/DataFiles/CI.rec"}},
      {"stripping: finished, failed, refused",
       {"Processing 08 /mnt/hd/DataFiles/A.rec", "  ...Stripping (filler, EPG)", "  ...Stripping finished",
        "Processing 08 /mnt/hd/DataFiles/B.rec", "  ...Stripping (filler)",
        "  ...Stripping failed: exit code 1; the recording stays as it was",
        "Processing 08 /mnt/hd/DataFiles/C.rec", "  ...Stripping (filler)",
        "  ...the stripped file is no transport stream; the recording stays as it was"},
       {{"stripped", 1}, {"strip_failed", 2}},
       {"/mnt/hd/DataFiles/B.rec", "/mnt/hd/DataFiles/C.rec"}},
      {"a German processing line",
       {"Bearbeite 02 /mnt/hd/DataFiles/Film.rec", "  ...found video stream at PID 0x0000"},
       {{"nav_no_video", 1}},
       {"/mnt/hd/DataFiles/Film.rec"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const RunLogTally t = TallyRunLog(Log(r.lines));
    // Goes through all known kinds rather than the row's own, so that a count nobody expected
    // shows up as well.
    for (const RunLogKind &k : RunLogKinds()) {
      auto want = r.counts.find(k.key);
      EXPECT_EQ(want == r.counts.end() ? 0 : want->second, t.Count(k.key)) << k.key;
    }
    // Must be an ASSERT: the loop below indexes t.problems by the row's length and would run past
    // its end if there were fewer. It also ends the test, so later rows are not tried.
    ASSERT_EQ(r.problemAt.size(), t.problems.size());
    for (size_t i = 0; i < r.problemAt.size(); i++) EXPECT_EQ(r.problemAt[i], t.problems[i].recording);
    // Lines that lead to no count are included: the first row has five lines and one outcome.
    EXPECT_EQ((int)r.lines.size(), t.lines);
  }
}

// Covers what is told about the run as a whole, as opposed to single recordings: how far it got,
// why it ended and the totals of its file list.
TEST(RunLog, TellsHowTheRunWent) {
  struct Row {
    const char *name;
    std::vector<std::string> lines;
    // Only the rows that end with the dashed line expect completed. A run stopped by the firmware
    // still writes that line, so stopped and completed are both true there, and likewise
    // adTimeFrame and completed.
    bool launched, completed, stopped, adTimeFrame;
    // The reason the plug-in gave up, without the exclamation mark of the log line; empty when it
    // gave none.
    const char *unloaded;
    // For found and listed, -1 means that no summary line was seen, which differs from a summary
    // that says 0. processed is a plain count of the recordings begun and starts at 0.
    int found, listed, processed;
  };
  // The last row guards the summary's wording: "12 files found, 10 files marked." has both numbers
  // but lacks the rest of the sentence, so found and listed stay at -1 instead of becoming 12 and
  // 10.
  const std::vector<Row> rows = {
      {"a whole run",
       {"Launching Morvantide V7.1", "12 files found, 10 files marked for Mvt processing.",
        "Processing 02 /mnt/hd/DataFiles/A.rec", "-------------------------------"},
       true, true, false, false, "", 12, 10, 1},
      {"stopped by the firmware",
       {"Launching Morvantide V7.1", "0 files found, 0 files marked for Mvt processing.",
        "Shutdown request from user or firmware. Terminating", "-------------------------------"},
       true, true, true, false, "", 0, 0, 0},
      {"inside the auto-descramble window",
       {"Launching Morvantide V7.1", "Within AD time frame. Shutting down.", "-------------------------------"},
       true, true, false, true, "", -1, -1, 0},
      {"no busybox", {"Launching Morvantide V7.1", "busybox is missing!"}, true, false, false, false,
       "busybox is missing", -1, -1, 0},
      {"a summary in another shape is no summary",
       {"Launching Morvantide V7.1", "12 files found, 10 files marked."}, true, false, false, false, "", -1, -1, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const RunLogTally t = TallyRunLog(Log(r.lines));
    EXPECT_EQ(r.launched, t.launched);
    EXPECT_EQ(r.completed, t.completed);
    EXPECT_EQ(r.stopped, t.stopped);
    EXPECT_EQ(r.adTimeFrame, t.adTimeFrame);
    EXPECT_EQ(r.unloaded, t.unloaded);
    EXPECT_EQ(r.found, t.found);
    EXPECT_EQ(r.listed, t.listed);
    EXPECT_EQ(r.processed, t.processed);
  }
}

// The counts as the report carries them: valid JSON whatever bytes the
// recordings' names hold.
TEST(RunLog, JsonKeepsEveryNameReadable) {
  // The first name holds a lone 0xE9, which is not valid UTF-8, besides quotes and a backslash.
  // The second holds the same letter as valid UTF-8, followed by the control byte 0x01. Both
  // recordings fail in the same way, so the counts are easy to tell.
  const RunLogTally t = TallyRunLog(Log({
      "Processing 02 /mnt/hd/DataFiles/Caf\xE9 \"Noir\"\\1.rec",
      "  ...found video stream at PID 0x0000",
      "Processing 02 /mnt/hd/DataFiles/Caf\xC3\xA9\x01.rec",
      "  ...found video stream at PID 0x0000",
  }));
  FlatJson j;
  // Stops here if the text is not valid JSON, and prints it; the lookups below would otherwise
  // only report empty values.
  ASSERT_TRUE(ParseFlatJson(t.Json(), &j)) << t.Json();
  EXPECT_EQ("2", j["failures.nav_no_video"]);
  EXPECT_EQ("2", j["failures.total"]);
  // Read back, the name has its original bytes again, so the escaping loses nothing.
  EXPECT_EQ("/mnt/hd/DataFiles/Caf\xE9 \"Noir\"\\1.rec", j["problems.0.recording"]);
  EXPECT_NE(std::string::npos, t.Json().find("Caf\\u00e9 \\\"Noir\\\"\\\\1.rec"));
  // Valid UTF-8 passes through as it is; only the control byte is escaped.
  EXPECT_NE(std::string::npos, t.Json().find("Caf\xC3\xA9\\u0001.rec"));
  // Values the log never gave are written as null: the log has no line about giving up and no
  // summary, so neither an empty text nor -1 reaches the report.
  EXPECT_EQ("null", j["unloaded"]);
  EXPECT_EQ("null", j["recordings_found"]);
}

}  // namespace
