// What the plug-in did in one run, counted from the lines of its own log: the
// repairs it made, the repairs that failed and the recordings it passed over.
// The log is the plug-in's record of every step, so boxsim's report and the
// disk-repair tool both count from it, line by line, with the same rules.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// The plug-in's log as a box path.
extern const char RUNLOG_BOX_PATH[];

enum class RunLogGroup { Repair, Failure, Skipped };

// One kind of outcome: its key in the report, its row in a summary.
struct RunLogKind {
  const char *key;
  const char *label;
  RunLogGroup group;
};

// Every kind, repairs first (in summary order), then failures, then skips.
const std::vector<RunLogKind> &RunLogKinds();

// A failure or skip and the recording it concerns ("" when no recording is
// named), with the log line that told it.
struct RunLogProblem {
  std::string kind, recording, text;
};

// The counts of one run. Lines are added in log order; a line may still carry
// its time stamp and line end.
class RunLogTally {
 public:
  void Add(const std::string &line);
  // Settles what the last line left open (a rename or move whose failure
  // would be told on the next line). Lines added afterwards go on counting.
  void Finish();

  int Count(const std::string &key) const;  // 0 for an unknown key
  int Total(RunLogGroup group) const;
  // Recordings recovered from lost+found: recordings, headers and navs.
  int Recovered() const;

  int lines = 0;
  bool launched = false;   // the start-up line
  bool completed = false;  // the line that ends every finished run
  bool stopped = false;    // a stop request, from the user or the firmware
  bool adTimeFrame = false;  // started inside the auto-descramble window: no work
  std::string unloaded;    // why the plug-in unloaded itself at start-up, or ""
  int found = -1, listed = -1;  // the file list's summary; -1 before it
  int processed = 0;            // process-list lines worked on
  std::string current;          // the recording the last lines were about
  std::vector<RunLogProblem> problems;

  // The counts as one JSON object (see the README's disk-repair section).
  std::string Json() const;

 private:
  void Commit();
  void EndRecoveryBlock();
  std::map<std::string, int> counts_;
  // A rename or move told before it is done: it counts once the next line
  // is not its failure.
  std::string pending_;
  // The recovery block (recording, header or nav) being read.
  std::string block_;
  bool blockDone_ = false, blockFailed_ = false;
};

// Tallies a piece of the log (whole lines; a last line without its end counts).
RunLogTally TallyRunLog(const std::string &text);

// Reads the plug-in's log below the box root from byte offset from on (all of
// it when the log has become shorter than that) and tallies it.
RunLogTally TallyRunLogFile(const std::string &boxRoot, uint64_t from);
// Size of the plug-in's log below the box root; 0 when there is none.
uint64_t RunLogSize(const std::string &boxRoot);

// A log line without its time stamp ("YYYY-MM-DD HH:MM:SS ") and line end.
std::string RunLogText(const std::string &line);
// The recording a "Processing" line names: the path behind its two hex digits
// of action flags ("... 02 /mnt/hd/DataFiles/Film.rec"); "" for other lines.
std::string RunLogProcessPath(const std::string &text);
// The file list's summary "N files found, M files marked for Mvt processing.":
// true with both numbers.
bool RunLogFileListSummary(const std::string &text, int *found, int *listed);
// A JSON string literal of bytes: UTF-8 passes, other bytes are read as Latin-1.
std::string RunLogJsonString(const std::string &bytes);
