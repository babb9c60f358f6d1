// What repairdisk prints: the plug-in's log lines as they come, one status line
// kept below them on a terminal (plain lines only without one), and the
// summary at the end.
#pragma once

#include <string>

class RunLogTally;
class Progress;

class Screen {
 public:
  // terminal: standard output is a terminal that takes the status line.
  explicit Screen(bool terminal) : terminal_(terminal) {}
  bool terminal() const { return terminal_; }
  // Columns of the terminal (80 when unknown).
  int Width() const;
  // One line; control bytes are shown as '?'. It takes the status line's
  // place, which the next Status draws again below it.
  void Line(const std::string &text);
  // Shows status as the bottom line (terminal only); redrawn when it changed
  // or a line has taken its place.
  void Status(const std::string &status);
  // Takes the status line away (before the summary).
  void ClearStatus();

 private:
  bool terminal_;
  bool shown_ = false;
  std::string status_;
};

// A line of the log for the screen: control bytes and bytes that are no UTF-8
// become '?', the line end goes.
std::string ScreenText(const std::string &line);

// The summary table of a run: what changed on the disk, what failed and what
// was left alone, counted from the plug-in's log; diskRoot shortens the
// recordings' box paths to paths on the disk.
std::string SummaryText(const RunLogTally &tally, const Progress &progress, double seconds);
