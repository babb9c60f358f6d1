// The run's progress from the plug-in's log lines: each step of a run shows in
// the lines it logs (the file list's summary, one "Processing" line per
// recording, the nav job's start and end, the decrypt plan, the closing line).
#include "tools/repairdisk/progress.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "sim/runlog.h"
#include "tools/repairdisk/screen.h"

namespace {

// Turns the plug-in's log into one status line. Line is a small state machine: each log line may
// move step_ (where the run is) and job_ (what is being done to the current recording), while
// NavPosition and Found add the numbers that arrive between lines. Status draws from that state
// and changes none of it. Lines have to come in log order, with times from one clock, because a
// nav job is measured from its start line to the line that ends it. Finished nav jobs add up in
// the public totals, which the run's summary prints.
bool StartsWith(const std::string &s, const char *p) { return s.compare(0, strlen(p), p) == 0; }

}  // namespace

// Units step by 1024, so 1536 gives "1.5 kB". Rounding comes after the unit is chosen: 1048575
// bytes still count as kB and print as "1024.0 kB".
std::string SizeText(uint64_t bytes) {
  char b[32];
  if (bytes < 1024)
    snprintf(b, sizeof b, "%u B", (unsigned)bytes);
  else if (bytes < (1ull << 20))
    snprintf(b, sizeof b, "%.1f kB", bytes / 1024.0);
  else if (bytes < (1ull << 30))
    snprintf(b, sizeof b, "%.1f MB", bytes / 1048576.0);
  else if (bytes < (1ull << 40))
    snprintf(b, sizeof b, "%.1f GB", bytes / 1073741824.0);
  else
    snprintf(b, sizeof b, "%.1f TB", bytes / 1099511627776.0);
  return b;
}

// Reverses SizeText up to its rounding: "1.5 kB" gives 1536. On false, *bytes keeps its old value.
bool ParseSizeText(const std::string &text, uint64_t *bytes) {
  char *end = nullptr;
  double v = strtod(text.c_str(), &end);
  if (end == text.c_str() || v < 0) return false;
  // The rest after the number must be exactly one space and a known unit, so "1.5kB" or trailing
  // text is refused.
  std::string unit = end;
  double scale = unit == " B" ? 1 : unit == " kB" ? 1024.0 : unit == " MB" ? 1048576.0
               : unit == " GB" ? 1073741824.0 : unit == " TB" ? 1099511627776.0 : -1;
  if (scale < 0) return false;
  *bytes = (uint64_t)(v * scale);
  return true;
}

std::string ElapsedText(double seconds) {
  long s = seconds < 0 ? 0 : (long)seconds;
  char b[32];
  if (s >= 3600)
    snprintf(b, sizeof b, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    snprintf(b, sizeof b, "%ld:%02ld", s / 60, s % 60);
  return b;
}

// The limit is tested before rounding, so 59.97 prints as "60.0 s".
std::string DurationText(double seconds) {
  if (seconds >= 60) return ElapsedText(seconds);
  char b[32];
  snprintf(b, sizeof b, "%.1f s", seconds < 0 ? 0 : seconds);
  return b;
}

size_t Columns(const std::string &text) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes counts characters.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string FitColumns(const std::string &text, size_t width) {
  if (Columns(text) <= width) return text;
  if (width == 0) return "";
  std::string out;
  size_t cols = 0;
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = (unsigned char)text[i];
    if ((c & 0xC0) != 0x80) {
      // One column is kept for the ellipsis: "abcdefg" at width 5 becomes "abcd" and the ellipsis.
      // Stopping at a lead byte keeps a multi-byte character whole.
      if (cols + 1 >= width) break;
      cols++;
    }
    out += (char)c;
  }
  return out + "\xE2\x80\xA6";
}

// Does nothing unless a nav job is open, so Line can call it at any line that might end one. A
// whole job counts the file's full size; a broken-off one counts the last position reported.
void Progress::EndNavJob(double now, bool whole) {
  if (job_ != Job::Nav) return;
  navJobs++;
  navBytes += whole && size_ >= 0 ? (uint64_t)size_ : pos_;
  navSeconds += now - jobStart_;
  job_ = Job::None;
}

void Progress::Found(int recordings) {
  found_ = recordings;
  // A count that arrives late must not pull a later step back to listing.
  if (step_ == Step::Starting || step_ == Step::Preparing) step_ = Step::Listing;
}

void Progress::NavPosition(uint64_t bytes, double now) {
  if (job_ != Job::Nav) return;
  pos_ = bytes;
  posTime_ = now;
  hasPos_ = true;
}

void Progress::Line(const std::string &text, double now) {
  if (StartsWith(text, "Launching ")) {
    step_ = Step::Preparing;
    return;
  }
  int found = 0, listed = 0;
  if (RunLogFileListSummary(text, &found, &listed)) {
    found_ = found;
    listed_ = listed;
    step_ = listed > 0 ? Step::Recordings : Step::Ending;
    return;
  }
  if (text == "-------------------------------") {
    EndNavJob(now, false);
    step_ = Step::Done;
    return;
  }
  if (StartsWith(text, "AD: ") || text == "Failed to set the AD timer") {
    EndNavJob(now, false);
    step_ = Step::Planning;
    return;
  }
  // The file list's repairs and notes come before its summary.
  if (step_ == Step::Preparing &&
      (StartsWith(text, "Removed orphaned '") || StartsWith(text, "Missing INF '") ||
       StartsWith(text, "Corrected file ") || StartsWith(text, "Skipped '") ||
       StartsWith(text, "/mnt/hd/") || (text[0] == '\'' && text.find("CI+") != std::string::npos))) {
    step_ = Step::Listing;
    return;
  }
  // The lines handled below have a meaning only while recordings are being worked on.
  if (step_ != Step::Recordings) return;

  if (!StartsWith(text, "  ...")) {
    std::string path = RunLogProcessPath(text);
    if (path.empty()) return;
    EndNavJob(now, false);
    index_++;
    recording_ = path;
    // -1 stays when the file is missing or not a regular file; Status then leaves out size and
    // percentage.
    size_ = -1;
    if (path.compare(0, 8, "/mnt/hd/") == 0) {
      struct stat st;
      // substr(7) keeps the slash: "/mnt/hd/DataFiles/Film.rec" becomes disk_ +
      // "/DataFiles/Film.rec".
      const std::string host = disk_ + path.substr(7);
      if (stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) size_ = (long long)st.st_size;
    }
    job_ = Job::None;
    return;
  }
  if (text == "  ...calculating SD NAV" || text == "  ...generating HD NAV") {
    job_ = Job::Nav;
    jobStart_ = now;
    pos_ = 0;
    hasPos_ = false;
    return;
  }
  if (text.find(" nav successfully created (") != std::string::npos ||
      StartsWith(text, "  ...new nav has less records than the old one (")) {
    EndNavJob(now, true);
    return;
  }
  if (StartsWith(text, "  ...file contains encrypted packets") || text == "MVT thread will be stopped" ||
      text == "  ...found video stream at PID 0x0000" || StartsWith(text, "  ...failed to ")) {
    bool moving = text.find("Moving to AutoDescramble") != std::string::npos;
    // The nav job has to be closed before job_ becomes Move, or EndNavJob would return early and
    // its bytes and time would be lost.
    EndNavJob(now, false);
    if (moving) job_ = Job::Move;
    return;
  }
  if (text == "  ...moving to AutoDescramble.") {
    job_ = Job::Move;
    return;
  }
  if (StartsWith(text, "  ...Stripping (")) {
    job_ = Job::Strip;
    return;
  }
}

std::string Progress::Status(double elapsed, int width) const {
  std::string head, name, size, job;
  switch (step_) {
    case Step::Starting: head = "starting the plug-in"; break;
    case Step::Preparing: head = "recovery and checks"; break;
    case Step::Listing:
      head = "listing recordings";
      if (found_ >= 0) head += ": " + std::to_string(found_) + " found";
      break;
    case Step::Recordings: {
      if (index_ == 0) {
        head = std::to_string(listed_) + " recording" + (listed_ == 1 ? "" : "s") + " to work on";
        break;
      }
      head = "recording " + std::to_string(index_) + " of " + std::to_string(listed_);
      size_t slash = recording_.find_last_of('/');
      name = ScreenText(slash == std::string::npos ? recording_ : recording_.substr(slash + 1));
      if (size_ >= 0) size = " (" + SizeText((uint64_t)size_) + ")";
      if (job_ == Job::Nav) {
        job = " \xC2\xB7 nav job";
        if (hasPos_ && size_ > 0) {
          // The size was read when the recording's line came, so a position beyond it is held at
          // 100%.
          uint64_t pct = pos_ * 100 / (uint64_t)size_;
          job += " " + std::to_string(pct > 100 ? 100 : pct) + "%";
        }
        double span = posTime_ - jobStart_;
        // The rate runs up to the last position, not to the present, and needs 0.2 s to mean
        // anything: 52428800 bytes in 2.5 s show as 20.0 MB/s.
        if (hasPos_ && pos_ > 0 && span >= 0.2) {
          char rate[32];
          snprintf(rate, sizeof rate, ", %.1f MB/s", pos_ / span / 1048576.0);
          job += rate;
        }
      } else if (job_ == Job::Move) {
        job = " \xC2\xB7 moving to AutoDescramble";
      } else if (job_ == Job::Strip) {
        job = " \xC2\xB7 stripping";
      }
      break;
    }
    case Step::Planning: head = "planning the decrypt window"; break;
    case Step::Ending: head = "ending the run"; break;
    case Step::Done: head = "done"; break;
  }
  if (stopping_ && step_ != Step::Done) head = "stopping \xC2\xB7 " + head;
  const std::string time = " \xC2\xB7 " + ElapsedText(elapsed);
  // One column stays free so that the line cannot wrap; a carriage return would then reach only
  // its last row.
  const size_t w = width > 1 ? (size_t)width - 1 : 0;
  auto line = [&]() { return head + (name.empty() ? "" : ": " + name) + size + job + time; };
  // Too wide: the name gives way first (down to a few letters), then the size.
  const size_t kShortest = 8;
  // The first pass shortens the name beside the size. If eight columns of name are still too many,
  // the second drops the size. With w 79, a head of 16, a size of 9, no job and a time of 7, fixed
  // is 34 and the name gets 45.
  for (int pass = 0; pass < 2 && Columns(line()) > w && !name.empty(); pass++) {
    if (pass == 1) size.clear();
    size_t fixed = Columns(head) + 2 + Columns(size) + Columns(job) + Columns(time);
    size_t room = w > fixed ? w - fixed : 0;
    name = FitColumns(name, room < kShortest ? kShortest : room);
  }
  // Without a name, or when the shortest form is still too wide, the end of the line is cut.
  return FitColumns(line(), w);
}
