// Where a run is, read from the plug-in's log lines as they arrive and from
// the nav job's progress it echoes to the console: the step of the run, the
// recording i of n with its name and size, and how fast the nav job reads.
#pragma once

#include <stdint.h>

#include <string>

class Progress {
 public:
  // disk: the disk folder (box paths /mnt/hd/... lie below it).
  explicit Progress(const std::string &disk) : disk_(disk) {}

  // One log line (time stamp and line end removed), seen at now (seconds).
  void Line(const std::string &text, double now);
  // The nav job has reached byte position bytes of its recording.
  void NavPosition(uint64_t bytes, double now);
  // find has listed this many recordings so far.
  void Found(int recordings);
  // A stop has been asked for.
  void Stopping() { stopping_ = true; }

  // The status line: at most width columns, elapsed seconds since the start.
  std::string Status(double elapsed, int width) const;

  // Nav jobs finished so far, the bytes they read and the seconds they took.
  int navJobs = 0;
  uint64_t navBytes = 0;
  double navSeconds = 0;

 private:
  enum class Step { Starting, Preparing, Listing, Recordings, Planning, Ending, Done };
  enum class Job { None, Nav, Move, Strip };
  void EndNavJob(double now, bool whole);

  std::string disk_;
  Step step_ = Step::Starting;
  bool stopping_ = false;
  int found_ = -1, listed_ = -1, index_ = 0;
  std::string recording_;  // box path
  long long size_ = -1;
  Job job_ = Job::None;
  double jobStart_ = 0, posTime_ = 0;
  uint64_t pos_ = 0;
  bool hasPos_ = false;
};

// "213.9 kB", "6.5 MB", "1.2 GB": a size as the plug-in writes sizes.
std::string SizeText(uint64_t bytes);
// The byte count of a size the plug-in echoed ("1.2 MB"); false when it is none.
bool ParseSizeText(const std::string &text, uint64_t *bytes);
// "0:07", "12:34", "1:02:03".
std::string ElapsedText(double seconds);
// "0.4 s" below a minute, else as ElapsedText.
std::string DurationText(double seconds);
// Columns a UTF-8 text takes on a terminal (one per character).
size_t Columns(const std::string &text);
// The text cut to at most width columns, with "…" where it was cut.
std::string FitColumns(const std::string &text, size_t width);
