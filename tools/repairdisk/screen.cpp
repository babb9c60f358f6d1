// Terminal output of repairdisk. The status line is the last line on the
// screen, without a line end: every log line first wipes it ("\r" and erase
// to the end of the line), is printed, and the status is drawn again below it.
#include "tools/repairdisk/screen.h"

#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "sim/runlog.h"
#include "tools/repairdisk/progress.h"

namespace {

// Keeps log lines and a status line apart on one terminal and writes the closing summary. Screen
// tracks in shown_ whether a status stands on the bottom row: Line and ClearStatus wipe it and
// reset the flag, and Status draws it again. Log text and recording names pass through ScreenText
// before they are printed, while Status prints its text as given. SummaryText prints nothing
// itself; it builds its text from the log's tally and the nav totals in Progress. The status has
// to be cleared before that text is printed, or the two would share a row.
const char kWipe[] = "\r\033[K";

void Write(const std::string &s) {
  fwrite(s.data(), 1, s.size(), stdout);
  // The status has no line end, so without the flush it could stay in the buffer.
  fflush(stdout);
}

// "DataFiles/Film.rec" for "/mnt/hd/DataFiles/Film.rec".
std::string OnDisk(const std::string &boxPath) {
  static const char kDisk[] = "/mnt/hd/";
  // sizeof counts the closing NUL, hence the - 1.
  if (boxPath.compare(0, sizeof kDisk - 1, kDisk) == 0) return boxPath.substr(sizeof kDisk - 1);
  return boxPath;
}

std::string Row(const std::string &label, long long n, const std::string &note = "") {
  char b[96];
  // A label over 44 bytes pushes the number to the right. The note is added outside the buffer, so
  // its length is not limited by it.
  snprintf(b, sizeof b, "  %-44s %6lld", label.c_str(), n);
  return std::string(b) + (note.empty() ? "" : "   " + note) + "\n";
}

std::string Plural(int n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Rows of one group with the recordings each kind concerns.
std::string GroupRows(const RunLogTally &tally, RunLogGroup group) {
  // The first recording stands on the kind's own row and up to nine more below it; with 12, the
  // last row says "... and 2 more". Problems without a recording are counted but not named.
  std::string out;
  for (const RunLogKind &k : RunLogKinds()) {
    if (k.group != group || tally.Count(k.key) == 0) continue;
    std::vector<std::string> where;
    for (const RunLogProblem &p : tally.problems)
      if (p.kind == k.key && !p.recording.empty()) where.push_back(ScreenText(OnDisk(p.recording)));
    out += Row(k.label, tally.Count(k.key), where.empty() ? "" : where[0]);
    const size_t kShown = 10;
    for (size_t i = 1; i < where.size() && i < kShown; i++) out += std::string(55, ' ') + where[i] + "\n";
    if (where.size() > kShown)
      out += std::string(55, ' ') + "... and " + std::to_string(where.size() - kShown) + " more\n";
  }
  return out;
}

}  // namespace

std::string ScreenText(const std::string &line) {
  std::string s = line;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = (unsigned char)s[i];
    // An escape byte in a file name would otherwise start a terminal command.
    if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c < 0x80) {
      out += (char)c;
    } else {
      size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      bool ok = len && c >= 0xC2 && i + len <= s.size();
      for (size_t k = 1; ok && k < len; k++) ok = ((unsigned char)s[i + k] & 0xC0) == 0x80;
      if (ok) {
        out.append(s, i, len);
        i += len - 1;
      } else {
        out += '?';
      }
    }
  }
  return out;
}

// Asked anew at each call, so a resized window is noticed.
int Screen::Width() const {
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

void Screen::Line(const std::string &text) {
  Write((shown_ ? kWipe : "") + ScreenText(text) + "\n");
  // Makes the next Status draw even when its text has not changed.
  shown_ = false;
}

void Screen::Status(const std::string &status) {
  // An unchanged status is not written again, which avoids flicker when it is polled often.
  if (!terminal_ || (shown_ && status == status_)) return;
  status_ = status;
  Write((shown_ ? kWipe : "") + status_);
  shown_ = true;
}

void Screen::ClearStatus() {
  if (!shown_) return;
  Write(kWipe);
  shown_ = false;
}

std::string SummaryText(const RunLogTally &tally, const Progress &progress, double seconds) {
  std::string out = "\n";
  const int repairs = tally.Total(RunLogGroup::Repair);
  if (repairs == 0)
    out += "Nothing was changed on the disk: no recording needed a repair (the plug-in only\n"
           "added to its log and wrote its settings back).\n";
  else
    out += "What changed on the disk (counted from the plug-in's log):\n";
  for (const RunLogKind &k : RunLogKinds()) {
    if (k.group != RunLogGroup::Repair) continue;
    const std::string key = k.key;
    // The three kinds of recovered files share one row.
    if (key == "recovered_headers" || key == "recovered_navs") continue;
    if (key == "recovered_recordings") {
      const int n = tally.Recovered();
      std::string note;
      if (n > 0)
        note = "(" + Plural(tally.Count("recovered_recordings"), "recording", "recordings") + ", " +
               Plural(tally.Count("recovered_headers"), "header", "headers") + ", " +
               Plural(tally.Count("recovered_navs"), "nav", "navs") + ")";
      out += Row("recovered from lost+found", n, note);
      continue;
    }
    out += Row(k.label, tally.Count(key));
  }
  const int failures = tally.Total(RunLogGroup::Failure);
  out += Row("failures", failures);
  if (failures > 0) out += "Failures:\n" + GroupRows(tally, RunLogGroup::Failure);
  if (tally.Total(RunLogGroup::Skipped) > 0) out += "Left alone:\n" + GroupRows(tally, RunLogGroup::Skipped);

  std::string recordings = "Recordings: ";
  if (tally.found >= 0)
    recordings += std::to_string(tally.found) + " found, " + std::to_string(tally.listed) +
                  " to work on, " + std::to_string(tally.processed) + " worked on";
  else
    recordings += "not listed";
  if (progress.navJobs > 0) {
    recordings += "; nav jobs: " + std::to_string(progress.navJobs) + ", " +
                  SizeText(progress.navBytes) + " in " + DurationText(progress.navSeconds);
    // Below 0.2 s the rate is left out, as in the status line. It is the average over all finished
    // nav jobs.
    if (progress.navSeconds >= 0.2) {
      char rate[48];
      snprintf(rate, sizeof rate, " (%.1f MB/s)", progress.navBytes / progress.navSeconds / 1048576.0);
      recordings += rate;
    }
  }
  out += recordings + ". Time: " + DurationText(seconds) + ".\n";
  return out;
}
