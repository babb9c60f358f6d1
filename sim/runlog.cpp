// Counting a run from the plug-in's log. Each line is matched against the
// fixed texts the plug-in logs; a few outcomes span two lines (a rename or a
// move is told before it is done, its failure on the line after it), so the
// count of those waits for the next line.
#include "sim/runlog.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

// Turns a stretch of log text into counters, a list of problems and a JSON report. TallyRunLogFile
// reads the bytes, TallyRunLog cuts them into lines, and RunLogTally::Add strips the time stamp
// from a line and sorts it by its text, partly through the kRules table. Between lines the tally
// remembers the recording in hand, an outcome not yet settled and the open recovery block, so
// lines must arrive in log order. Finish has to follow the last line, or an outcome still waiting
// is missing from Count, Total and Json, which read the same counters.
const char RUNLOG_BOX_PATH[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log";

namespace {

const char kMoved[] = "moved_to_autodescramble";
const char kMoveFailed[] = "move_failed";
const char kRecoveryFailed[] = "recovery_failed";
const char kRecoveredRecordings[] = "recovered_recordings";
const char kRecoveredHeaders[] = "recovered_headers";
const char kRecoveredNavs[] = "recovered_navs";

// The order here is the order of the keys in Json. Total and Json walk this table, so a key that
// is counted in Add but has no row here would appear in neither.
const std::vector<RunLogKind> kKinds = {
    {"navs_built", "navs built", RunLogGroup::Repair},
    {"headers_rebuilt", "headers rebuilt", RunLogGroup::Repair},
    {"names_repaired", "names repaired", RunLogGroup::Repair},
    {"time_stamps_repaired", "time stamps repaired", RunLogGroup::Repair},
    {"orphans_removed", "orphans removed", RunLogGroup::Repair},
    {kMoved, "moved to AutoDescramble", RunLogGroup::Repair},
    {kRecoveredRecordings, "recordings recovered from lost+found", RunLogGroup::Repair},
    {kRecoveredHeaders, "headers recovered from lost+found", RunLogGroup::Repair},
    {kRecoveredNavs, "navs recovered from lost+found", RunLogGroup::Repair},
    {"stripped", "recordings stripped", RunLogGroup::Repair},

    {"nav_no_video", "no video stream found (no nav)", RunLogGroup::Failure},
    {"nav_no_pictures", "no pictures found (no nav)", RunLogGroup::Failure},
    {"nav_encrypted", "encrypted packets (no nav)", RunLogGroup::Failure},
    {"nav_unreadable", "recording could not be read (no nav)", RunLogGroup::Failure},
    {"nav_unwritable", "nav file could not be written", RunLogGroup::Failure},
    {"nav_no_memory", "no memory for the nav job", RunLogGroup::Failure},
    {"nav_not_started", "nav job could not be started", RunLogGroup::Failure},
    {"nav_stopped", "nav job stopped before its end", RunLogGroup::Failure},
    {"header_too_short", "too short for a header (no header)", RunLogGroup::Failure},
    {"header_no_pmt", "no PMT found (no header)", RunLogGroup::Failure},
    {"header_unreadable", "recording could not be read (no header)", RunLogGroup::Failure},
    {"header_unwritable", "header could not be written", RunLogGroup::Failure},
    {kMoveFailed, "move to AutoDescramble failed", RunLogGroup::Failure},
    {kRecoveryFailed, "recovered file could not be renamed", RunLogGroup::Failure},
    {"strip_failed", "stripping failed", RunLogGroup::Failure},
    {"file_list_failed", "list of recordings could not be made", RunLogGroup::Failure},
    {"recovery_not_started", "recovery could not be started", RunLogGroup::Failure},
    {"ad_timer_failed", "decrypt timer could not be set", RunLogGroup::Failure},
    {"adfc_move_failed", "descrambled original could not be filed", RunLogGroup::Failure},

    {"ci_plus", "CI+ recordings left alone", RunLogGroup::Skipped},
    {"in_use", "recordings in use left alone", RunLogGroup::Skipped},
    {"not_regular", "entries passed over (no regular file)", RunLogGroup::Skipped},
    {"nav_kept", "old nav kept (the new one was not larger)", RunLogGroup::Skipped},
};

enum class Match { Exact, Prefix };

// A line that counts once for its kind.
struct Rule {
  const char *key;
  Match how;
  const char *text;
};

// Add takes the first rule that matches, so an exact text must stand before a prefix that covers
// it: "...than the old one (0). Keeping the old nav." counts as nav_no_pictures, while the same
// line with (120) falls through to the nav_kept prefix at the end. Several rules may share one
// key.
const Rule kRules[] = {
    {"navs_built", Match::Prefix, "  ...SD nav successfully created ("},
    {"navs_built", Match::Prefix, "  ...HD nav successfully created ("},
    {"headers_rebuilt", Match::Exact, "  ...successfully recreated the .inf"},
    {"names_repaired", Match::Prefix, "Corrected file name '"},
    {"time_stamps_repaired", Match::Prefix, "Corrected file time stamp of '"},
    {"orphans_removed", Match::Prefix, "Removed orphaned '"},
    {"stripped", Match::Exact, "  ...Stripping finished"},

    {"nav_no_video", Match::Exact, "  ...found video stream at PID 0x0000"},
    {"nav_no_pictures", Match::Exact,
     "  ...new nav has less records than the old one (0). Keeping the old nav."},
    {"nav_encrypted", Match::Exact, "  ...file contains encrypted packets. Stopping scan."},
    {"nav_unreadable", Match::Prefix, "  ...failed to open the rec file '"},
    {"nav_unwritable", Match::Prefix, "  ...failed to open the nav file '"},
    {"nav_unwritable", Match::Prefix, "  ...failed to write the nav file '"},
    {"nav_unwritable", Match::Prefix, "  ...failed to rename the nav file '"},
    {"nav_no_memory", Match::Exact, "  ...failed to reserve memory for the buffer"},
    {"nav_not_started", Match::Prefix, "  ...failed to create the MVT thread: "},
    {"nav_stopped", Match::Exact, "MVT thread will be stopped"},
    {"header_too_short", Match::Prefix, "  ...failed to read the first "},
    {"header_no_pmt", Match::Exact, "  ...failed to locate a PMT packet."},
    {"header_unreadable", Match::Exact, "  ...failed to open the .rec"},
    {"header_unreadable", Match::Prefix, "  ...failed to allocate a buffer for "},
    {"header_unreadable", Match::Prefix, "  ...failed to read the last "},
    {"header_unwritable", Match::Exact, "  ...failed to write the reconstructed inf"},
    {"strip_failed", Match::Prefix, "  ...Stripping failed"},
    {"strip_failed", Match::Prefix, "  ...the stripped file "},
    {"file_list_failed", Match::Exact, "Failed to open the file list"},
    {"file_list_failed", Match::Exact, "Failed to create the process list"},
    {"recovery_not_started", Match::Prefix, "  ...failed to create the RCN thread: "},
    {"ad_timer_failed", Match::Exact, "Failed to set the AD timer"},
    {"adfc_move_failed", Match::Exact, "  ...could not move the original, left in place"},

    {"in_use", Match::Exact, "  ...file is currently playing"},
    {"in_use", Match::Exact, "  ...file is currently recording"},
    {"nav_kept", Match::Prefix, "  ...new nav has less records than the old one ("},
};

// A text shorter than the prefix compares unequal, so it needs no length check.
bool StartsWith(const std::string &s, const char *p) { return s.compare(0, strlen(p), p) == 0; }
bool EndsWith(const std::string &s, const char *p) {
  size_t n = strlen(p);
  // The size test comes first because s.size() - n would wrap around for a shorter text and make
  // compare throw.
  return s.size() >= n && s.compare(s.size() - n, n, p) == 0;
}

bool Matches(const std::string &text, const Rule &r) {
  return r.how == Match::Exact ? text == r.text : StartsWith(text, r.text);
}

const RunLogKind *FindKind(const std::string &key) {
  for (const RunLogKind &k : kKinds)
    if (key == k.key) return &k;
  return nullptr;
}

// The text between the first quote and the last quote before tail ("'%s'" in
// a line that ends in tail).
std::string Quoted(const std::string &text, size_t tail) {
  size_t open = text.find('\'');
  if (open == std::string::npos || text.size() < tail + 1) return "";
  // The closing quote is computed from the end, not searched for, so a name with an apostrophe in
  // it stays whole. With "RCN REC: 'Film.rec'" and tail 0, open is 9 and close is 18, which gives
  // the 8 characters Film.rec.
  size_t close = text.size() - tail - 1;
  if (close <= open || text[close] != '\'') return "";
  return text.substr(open + 1, close - open - 1);
}

bool IsStampDigit(char c) { return c >= '0' && c <= '9'; }

const char kRcnRecording[] = "RCN REC: '";
const char kRcnHeader[] = "RCN INF: '";
const char kRcnSdNav[] = "RCN SD NAV: '";
const char kRcnHdNav[] = "RCN HD NAV: '";
const char kRenamingTo[] = "  ...renaming to '";
const char kRenamingFailed[] = "  ...renaming failed";
// This text and the three below it start with the quote that closes the name. Quoted wants the
// length behind that quote, which is why its callers pass strlen - 1.
const char kCiPlus[] = "' might be a CI+ recording. Ignoring it.";
const char kNotRegular[] = "': not a regular file reached without a link";
const char kNotRealFolder[] = "' is not a real folder: not moved";
const char kMoveTo[] = "' to AutoDescramble";
const char kEndLine[] = "-------------------------------";

}  // namespace

const std::vector<RunLogKind> &RunLogKinds() { return kKinds; }

std::string RunLogText(const std::string &line) {
  std::string t = line;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  // "YYYY-MM-DD HH:MM:SS " in front.
  static const char kShape[] = "0000-00-00 00:00:00 ";
  // Without the terminating NUL this is 20, the length of a stamp with its trailing blank.
  const size_t n = sizeof kShape - 1;
  if (t.size() < n) return t;
  for (size_t i = 0; i < n; i++) {
    // A '0' in the shape accepts any digit and other characters must match as they are, so the
    // form is checked but not the calendar. A line that fails keeps its full text; one that passes
    // keeps the indent behind the stamp, which Add relies on to recognise detail lines.
    if (kShape[i] == '0' ? !IsStampDigit(t[i]) : t[i] != kShape[i]) return t;
  }
  return t.substr(n);
}

std::string RunLogProcessPath(const std::string &text) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  static const char kDisk[] = " /mnt/hd/";
  // Goes on to the next occurrence when the two characters in front are not lowercase hex digits
  // standing as a word of their own.
  for (size_t at = text.find(kDisk); at != std::string::npos; at = text.find(kDisk, at + 1)) {
    if (at < 2 || !hex(text[at - 1]) || !hex(text[at - 2])) continue;
    // With at == 2 the digits open the text and nothing stands before them; otherwise a blank
    // must, so "x02 /mnt/hd/" is refused.
    if (at > 2 && text[at - 3] != ' ') continue;
    return text.substr(at + 1);
  }
  return "";
}

// The helpers move p forward through the text as they match. Neither output is touched unless the
// whole line fits, and either pointer may be null.
bool RunLogFileListSummary(const std::string &text, int *found, int *listed) {
  // "%d file%s found, %d file%s marked for Mvt processing."
  const char *p = text.c_str();
  // Reading stops once v has nine digits, so it stays at or below 999999999 and fits an int. A
  // longer number leaves digits behind, and the word expected next then fails to match.
  auto number = [&p](int *out) {
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    while (*p >= '0' && *p <= '9' && v < 100000000) v = v * 10 + (*p++ - '0');
    *out = (int)v;
    return true;
  };
  auto word = [&p](const char *w) {
    size_t n = strlen(w);
    if (strncmp(p, w, n) != 0) return false;
    p += n;
    return true;
  };
  int f = 0, l = 0;
  if (!number(&f) || !word(" file")) return false;
  // The result is ignored on purpose: the plural s is optional, so "1 file found" and "2 files
  // found" both pass.
  word("s");
  if (!word(" found, ") || !number(&l) || !word(" file")) return false;
  word("s");
  if (!word(" marked for Mvt processing.") || *p) return false;
  if (found) *found = f;
  if (listed) *listed = l;
  return true;
}

// Counts the waiting outcome as a success. A rename also marks its recovery block as done, which
// keeps EndRecoveryBlock from reporting an earlier failed attempt; a move to AutoDescramble says
// nothing about the block.
void RunLogTally::Commit() {
  if (pending_.empty()) return;
  counts_[pending_]++;
  if (pending_ != kMoved) blockDone_ = true;
  pending_.clear();
}

// Judges the block as a whole: it fails once, however many renames failed, and only if none went
// through. A failed rename to 'B' followed by a good one to 'C' gives one recovered file and no
// recovery_failed. It must run before current changes, since current still names the block's file.
void RunLogTally::EndRecoveryBlock() {
  if (!block_.empty() && blockFailed_ && !blockDone_) {
    counts_[kRecoveryFailed]++;
    problems.push_back({kRecoveryFailed, current, kRenamingFailed});
  }
  block_.clear();
  blockDone_ = blockFailed_ = false;
}

void RunLogTally::Finish() {
  // Commit goes first so that a rename told on the last line sets blockDone_ before the block is
  // judged. The other way round, a block with an earlier failure would count as both failed and
  // recovered.
  Commit();
  EndRecoveryBlock();
}

// Sorts one line by a chain of tests in which the first that fits returns, so their order matters:
// failures of a waiting outcome, then Commit, then recovery blocks, then the rules and single
// texts. A line that fits nothing changes only the line count and whatever it settled.
void RunLogTally::Add(const std::string &line) {
  const std::string text = RunLogText(line);
  lines++;
  // The state machine logs its steps from the main thread while recovery
  // writes its blocks from its own, so a step can land inside a block.
  if (StartsWith(text, "STATE_")) return;

  // The line after a rename or move tells whether it failed.
  bool moveFailure = (StartsWith(text, "  ...failed to move '") && EndsWith(text, kMoveTo)) ||
                     (StartsWith(text, "  ...'") && EndsWith(text, kNotRealFolder));
  // The failure is counted whether or not a move was waiting, but only a waiting move is dropped,
  // so a pending rename is left alone.
  if (moveFailure) {
    counts_[kMoveFailed]++;
    problems.push_back({kMoveFailed, current, text});
    if (pending_ == kMoved) pending_.clear();
    return;
  }
  if (text == kRenamingFailed) {
    // Drops the rename so that Commit cannot count it. The failure itself is only noted in
    // blockFailed_, because a later rename in the same block may still succeed; without an open
    // block the flag is cleared uncounted.
    if (!block_.empty() && pending_ == block_) pending_.clear();
    blockFailed_ = true;
    return;
  }
  // Reaching this point means the line was no failure, so what the previous line announced has
  // happened. This has to come before EndRecoveryBlock, which reads the blockDone_ set here.
  Commit();

  // Recovery: a block per recovered file, its details indented below it.
  const char *blockKind = StartsWith(text, kRcnRecording) ? kRecoveredRecordings
                          : StartsWith(text, kRcnHeader)  ? kRecoveredHeaders
                          : StartsWith(text, kRcnSdNav) || StartsWith(text, kRcnHdNav)
                              ? kRecoveredNavs
                              : nullptr;
  // Lines indented with "  ..." belong to the open block; any other line, or the head of a new
  // block, closes it.
  if (blockKind || !StartsWith(text, "  ...")) EndRecoveryBlock();
  if (blockKind) {
    block_ = blockKind;
    current = Quoted(text, 0);
    return;
  }
  // The rename waits under the block's own key, so its success is counted as a recording, header
  // or nav according to the block's first line.
  if (!block_.empty() && StartsWith(text, kRenamingTo)) {
    pending_ = block_;
    return;
  }

  if (text == "  ...moving to AutoDescramble." ||
      text == "  ...file contains encrypted packets. Moving to AutoDescramble.") {
    pending_ = kMoved;
    return;
  }

  for (const Rule &r : kRules) {
    if (!Matches(text, r)) continue;
    counts_[r.key]++;
    const RunLogKind *k = FindKind(r.key);
    // Repairs are only counted; failures and skips are also listed with the recording in hand.
    if (k && k->group != RunLogGroup::Repair) problems.push_back({r.key, current, text});
    return;
  }

  // For an empty line text[0] is the terminating NUL, so the test is just false. The name comes
  // from the line itself and current stays as it was.
  if (text[0] == '\'' && EndsWith(text, kCiPlus)) {
    counts_["ci_plus"]++;
    problems.push_back({"ci_plus", Quoted(text, strlen(kCiPlus) - 1), text});
    return;
  }
  if (StartsWith(text, "Skipped '") && EndsWith(text, kNotRegular)) {
    counts_["not_regular"]++;
    problems.push_back({"not_regular", Quoted(text, strlen(kNotRegular) - 1), text});
    return;
  }
  if (StartsWith(text, "Missing INF '")) {
    // The line names its recording, so problems on the lines after it are filed under that name.
    current = Quoted(text, 0);
    return;
  }
  if (StartsWith(text, "Launching ")) {
    launched = true;
    return;
  }
  if (text == kEndLine) {
    completed = true;
    return;
  }
  if (text == "Shutdown request from user or firmware. Terminating" || text == "Stopped by user" ||
      text == "Shutdown request via TAPCOM. Terminating") {
    stopped = true;
    return;
  }
  if (text == "Within AD time frame. Shutting down.") {
    adTimeFrame = true;
    return;
  }
  if (text == "busybox is missing!" || text == "Language file is missing!") {
    // Drops the exclamation mark: "busybox is missing!" is kept as "busybox is missing".
    unloaded = text.substr(0, text.size() - 1);
    return;
  }
  int f, l;
  // f and l are set only when this returns true, so found and listed keep their -1 until a summary
  // has been read.
  if (RunLogFileListSummary(text, &f, &l)) {
    found = f;
    listed = l;
    return;
  }
  std::string path = RunLogProcessPath(text);
  // An indented detail line may hold a path of the same form, but it starts no new recording.
  if (!path.empty() && !StartsWith(text, "  ...")) {
    current = path;
    processed++;
  }
}

int RunLogTally::Count(const std::string &key) const {
  // Looks the key up with find, since operator[] would insert a missing key and cannot be used in
  // a const method.
  auto it = counts_.find(key);
  return it == counts_.end() ? 0 : it->second;
}

int RunLogTally::Total(RunLogGroup group) const {
  int n = 0;
  for (const RunLogKind &k : kKinds)
    if (k.group == group) n += Count(k.key);
  return n;
}

int RunLogTally::Recovered() const {
  return Count(kRecoveredRecordings) + Count(kRecoveredHeaders) + Count(kRecoveredNavs);
}

// Escapes quotes, backslashes and control bytes and copies well-formed UTF-8 unchanged. A byte
// that starts no valid sequence is escaped by itself and the bytes after it are examined afresh,
// so the result is valid JSON for arbitrary input, including embedded NULs.
std::string RunLogJsonString(const std::string &bytes) {
  std::string out = "\"";
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)bytes[i];
    char esc[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20 || c == 0x7F) {
      snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else if (c < 0x80) {
      out += (char)c;
    } else {
      // A whole, shortest UTF-8 sequence passes; any other byte is Latin-1.
      size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      // The length test keeps the look-ahead inside the string. Leads 0xC0 and 0xC1 could only
      // start overlong forms, and leads above 0xF4 lie past the last code point.
      bool ok = len && i + len <= n && c >= 0xC2 && c <= 0xF4;
      for (size_t k = 1; ok && k < len; k++) ok = ((unsigned char)bytes[i + k] & 0xC0) == 0x80;
      if (ok && len == 3) {
        unsigned char c1 = (unsigned char)bytes[i + 1];
        // Refuses overlong three-byte forms (0xE0) and UTF-16 surrogates (0xED).
        ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
      }
      if (ok && len == 4) {
        unsigned char c1 = (unsigned char)bytes[i + 1];
        // Refuses overlong four-byte forms (0xF0) and values above U+10FFFF (0xF4).
        ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
      }
      if (ok) {
        out.append(bytes, i, len);
        // The loop adds the last step itself.
        i += len - 1;
      } else {
        snprintf(esc, sizeof esc, "\\u%04x", c);
        out += esc;
      }
    }
  }
  return out + "\"";
}

std::string RunLogTally::Json() const {
  std::ostringstream j;
  // Turns the -1 of a summary that was never seen into null, so it differs from a real 0.
  auto number = [](int v) { return v < 0 ? std::string("null") : std::to_string(v); };
  auto flag = [](bool b) { return b ? "true" : "false"; };
  j << "{\"log_lines\": " << lines << ", \"launched\": " << flag(launched)
    << ", \"completed\": " << flag(completed) << ", \"stopped\": " << flag(stopped)
    << ", \"ad_time_frame\": " << flag(adTimeFrame)
    << ", \"unloaded\": " << (unloaded.empty() ? "null" : RunLogJsonString(unloaded))
    << ", \"recordings_found\": " << number(found) << ", \"recordings_listed\": " << number(listed)
    << ", \"recordings_processed\": " << processed;
  for (const RunLogKind &k : kKinds)
    if (k.group == RunLogGroup::Repair) j << ", \"" << k.key << "\": " << Count(k.key);
  // This is the sum of three keys already written above, so adding it to them would count those
  // files twice.
  j << ", \"recovered\": " << Recovered();
  const std::pair<RunLogGroup, const char *> groups[] = {{RunLogGroup::Failure, "failures"},
                                                         {RunLogGroup::Skipped, "skipped"}};
  for (const auto &g : groups) {
    j << ", \"" << g.second << "\": {\"total\": " << Total(g.first);
    for (const RunLogKind &k : kKinds)
      if (k.group == g.first) j << ", \"" << k.key << "\": " << Count(k.key);
    j << "}";
  }
  j << ", \"problems\": [";
  for (size_t i = 0; i < problems.size(); i++) {
    const RunLogProblem &p = problems[i];
    // These strings carry bytes from the log and must be escaped, unlike the fixed keys above.
    j << (i ? ", " : "") << "{\"kind\": " << RunLogJsonString(p.kind)
      << ", \"recording\": " << RunLogJsonString(p.recording)
      << ", \"line\": " << RunLogJsonString(p.text) << "}";
  }
  j << "]}";
  return j.str();
}

RunLogTally TallyRunLog(const std::string &text) {
  RunLogTally t;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    t.Add(text.substr(start, end - start));
    // Steps over the newline. A text that ends in one yields no extra empty line, so "a\n" is one
    // line and "a\nb" is two; without a final newline start passes the size and the loop ends.
    start = end + 1;
  }
  t.Finish();
  return t;
}

// The log as the plug-in writes it: a regular file, never read through a link
// in its place (which the plug-in replaces by a new log).
uint64_t RunLogSize(const std::string &boxRoot) {
  struct stat st;
  std::string path = boxRoot + RUNLOG_BOX_PATH;
  // lstat looks at the link itself, so a link counts as no log, just as a folder or a missing file
  // does.
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
}

RunLogTally TallyRunLogFile(const std::string &boxRoot, uint64_t from) {
  std::string text;
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from hanging on a FIFO
  // without a writer. The type is then checked on the open descriptor, so the file tested is the
  // file read. If any of this fails the text stays empty and the tally has 0 lines.
  int fd = open((boxRoot + RUNLOG_BOX_PATH).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
  }
  if (fd >= 0) close(fd);
  // A log cut shorter than where the run began is all this run's.
  if (from > text.size()) from = 0;
  // from is at most the size by now, so substr cannot throw. It should point at the start of a
  // line, since a partial first line would be matched as if it were whole.
  return TallyRunLog(text.substr((size_t)from));
}
