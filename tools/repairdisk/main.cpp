// repairdisk DIR: the plug-in's repairs on a receiver's disk (or a copy of its
// folders) on a PC. It refuses a folder that is no receiver's disk, cannot be
// written or is being worked on by another run, before touching anything;
// otherwise it locks the disk, gives the plug-in what it needs (the PC's
// busybox, a language file) for the run, runs the plug-in in boxsim over the
// disk with the disk's own settings, shows the plug-in's log and a status line
// while it works, and ends with a summary of what changed, counted from the
// plug-in's log.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/runlog.h"
#include "tools/repairdisk/disk.h"
#include "tools/repairdisk/progress.h"
#include "tools/repairdisk/screen.h"

namespace {

constexpr int EXIT_DONE = 0;       // the run ended, nothing failed
constexpr int EXIT_INCOMPLETE = 1; // the plug-in did not run to its end
constexpr int EXIT_REFUSED = 2;    // bad options or a refused folder: nothing touched
constexpr int EXIT_FAILURES = 3;   // the run ended, some repairs failed

// Longest sleep between two looks at the child and its files, 50 ms. It bounds how late a stop
// request or the child's end is noticed when no watched folder changes.
constexpr long POLL_US = 50000;
constexpr double STATUS_REFRESH_S = 0.25;

const char USAGE[] =
    "usage: repairdisk [options] DIR\n"
    "\n"
    "Runs the Morvantide plug-in over a receiver's disk on this PC, as on the\n"
    "receiver: DIR is the folder that holds DataFiles and ProgramFiles (where the\n"
    "disk is mounted, or a copy of it). The plug-in's settings on the disk are used\n"
    "(without any, its defaults, written back there as the receiver does). While it\n"
    "works the plug-in's log lines are shown, on a terminal with a status line\n"
    "below them; at the end a summary tells what changed on the disk.\n"
    "\n"
    "Options:\n"
    "  --report FILE       boxsim's report of the run as JSON, with the counts of\n"
    "                      the summary under \"repairs\"\n"
    "  --speed F           speed of the receiver's clock (default 1, real time; 0 is\n"
    "                      a stepped clock that runs far ahead of the PC's)\n"
    "  --plain             plain lines only, no status line, also on a terminal\n"
    "  --boxsim PATH       the simulated receiver (default: boxsim beside this program)\n"
    "  --plugin PATH       the plug-in (default: ../Morvantide.tap from here)\n"
    "  --language-file PATH  the language file given to a disk without one\n"
    "                      (default: Morvantide.lng beside this program)\n"
    "  --help              this text\n"
    "scripts/repair-disk, which runs this program, also takes --build DIR (the build\n"
    "folder) and --no-build (build nothing first).\n"
    "\n"
    "Exit status: 0 the run ended and nothing failed; 1 the plug-in did not run\n"
    "to its end (stopped, could not start); 2 bad options or DIR refused (nothing\n"
    "was touched); 3 the run ended but some repairs failed.\n";

// Filled by ParseOptions. The paths stay empty until the whole command line is read and then get
// their defaults; speed stays text because it is only checked here and passed on to boxsim as
// typed.
struct Options {
  std::string dir, report, speed = "1", boxsim, plugin, language;
  bool plain = false;
};

// Counts the requests instead of setting a flag, since each further one makes the run loop act
// harder. The handler does nothing but count, as little else is allowed in a signal handler; the
// loop in main compares the number with stopsSent.
volatile sig_atomic_t stopRequests = 0;
void OnStopSignal(int) { stopRequests = stopRequests + 1; }

// Seconds on the monotonic clock, so that setting the PC's time during a run does not distort
// durations. The value only makes sense as a difference to another Now().
double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Folder of the running program, read from /proc so that it does not depend on the working
// directory or on how the program was called. readlink writes no terminating zero, hence the spare
// byte. "/opt/x/repairdisk" gives "/opt/x"; "." stands in when the link cannot be read.
std::string SelfDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string p = buf;
  size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

[[noreturn]] void Usage(const std::string &why) {
  fprintf(stderr, "repairdisk: %s\n\n%s", why.c_str(), USAGE);
  exit(EXIT_REFUSED);
}

// Reads the options in any order around the single folder. Bad input does not come back from here:
// Usage ends the program with EXIT_REFUSED, which is correct only because nothing on the disk has
// been touched yet.
Options ParseOptions(int argc, char **argv) {
  Options o;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not see
    // it again as an option or folder. An option in last place has no value and ends in Usage.
    auto value = [&](const char *name) {
      if (i + 1 >= argc) Usage(std::string(name) + " needs a value");
      return std::string(argv[++i]);
    };
    if (a == "--help" || a == "-h") {
      fputs(USAGE, stdout);
      exit(EXIT_DONE);
    } else if (a == "--report") {
      o.report = value("--report");
    } else if (a == "--speed") {
      o.speed = value("--speed");
      char *end = nullptr;
      double f = strtod(o.speed.c_str(), &end);
      // strtod leaves end at the first character it cannot use, so "1x" is refused because end
      // points at "x". 0 passes, as it selects the stepped clock.
      if (o.speed.empty() || *end || f < 0) Usage("bad value '" + o.speed + "' for --speed");
    } else if (a == "--plain") {
      o.plain = true;
    } else if (a == "--boxsim") {
      o.boxsim = value("--boxsim");
    } else if (a == "--plugin") {
      o.plugin = value("--plugin");
    } else if (a == "--language-file") {
      o.language = value("--language-file");
    } else if (a.size() > 1 && a[0] == '-' && a != "--") {
      Usage("unknown option '" + a + "'");
    } else if (a == "--") {
      // After "--" everything is a folder name, which lets a folder starting with "-" be given.
      // This inner loop runs i up to argc and thereby ends the outer one too.
      for (i++; i < argc; i++) rest.push_back(argv[i]);
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 1) Usage(rest.empty() ? "no disk folder given" : "more than one disk folder given");
  // Trailing slashes go, since paths below are built as dir + "/" + name: "/media/d//" becomes
  // "/media/d". A lone "/" keeps its slash.
  o.dir = rest[0];
  while (o.dir.size() > 1 && o.dir.back() == '/') o.dir.pop_back();
  const std::string self = SelfDir();
  if (o.boxsim.empty()) o.boxsim = self + "/boxsim";
  if (o.plugin.empty()) o.plugin = self + "/../Morvantide.tap";
  if (o.language.empty()) o.language = self + "/Morvantide.lng";
  return o;
}

// Resolves links and relative parts. realpath fails for a path that does not exist, such as a
// report file still to be written, and then the path comes back as it was given.
std::string Absolute(const std::string &p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// Flushes each line at once, so that messages appear as they happen even when stdout is a pipe or
// a file and therefore buffered.
void Say(const std::string &text) {
  fputs(("repair-disk: " + text + "\n").c_str(), stdout);
  fflush(stdout);
}

// What the settings file switches on, as far as it matters for the repairs.
std::string SettingsDigest(const std::string &iniPath) {
  std::string text = iniPath.empty() ? "" : ReadFileText(iniPath);
  // Finds "key=" at the start of a line only: a search for "Quorrel=" passes over "XQuorrel=1" and
  // goes on behind it. The first match wins, and atoi stops at the first character that is no
  // digit, so a line end after the number does no harm.
  auto value = [&](const char *key, int def) {
    size_t at = 0;
    const std::string k = std::string(key) + "=";
    while ((at = text.find(k, at)) != std::string::npos) {
      if (at == 0 || text[at - 1] == '\n') return atoi(text.c_str() + at + k.size());
      at += k.size();
    }
    return def;
  };
  auto onOff = [](int v) { return v ? "on" : "off"; };
  // The second argument is what the digest shows for a key that the file lacks, or when there is
  // no settings file at all. These have to agree with the plug-in's own defaults, or the line
  // printed at the start misleads.
  const int quorrel = value("Quorrel", 0), trimwell = value("TrimwellEnabled", 0);
  std::string s = std::string("orphan removal ") + onOff(value("RemoveOrphanedFiles", 0)) +
                  ", name repair " + onOff(value("FixFileNames", 1)) + ", subfolders " +
                  (value("ScanOnlyTopDir", 0) ? "skipped" : "included") + ", auto-descramble " +
                  (quorrel == 2 ? "with Caskwarden" : onOff(quorrel)) + ", stripping " +
                  (trimwell == 2 ? "every recording" : trimwell == 1 ? "marked recordings" : "off");
  return s;
}

// Line count of a host file.
int CountLines(const std::string &path) {
  // Counts line ends, so a last line still being written is left out: "a\nb" counts as 1.
  std::string t = ReadFileText(path);
  int n = 0;
  for (char c : t) n += c == '\n';
  return n;
}

// A fingerprint for telling whether a file was replaced or rewritten without reading it. Device
// and inode change when a new file takes the name; size and modification time change when the same
// file is written again.
struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {0, 0};
  bool operator==(const FileId &o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileId IdOf(const std::string &path) {
  FileId id;
  struct stat st;
  // lstat looks at the name itself, so a link is identified as the link and not as its target. A
  // missing file keeps the default FileId, and two missing files compare equal.
  if (lstat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  return id;
}

// The child's side of the start: a session of its own (a Ctrl-C on the
// terminal reaches this program, which asks the plug-in to stop properly),
// the pseudo-terminal as its standard input (boxsim reads actions from a
// terminal: "stop 0" is the firmware's stop request), output into a file.
[[noreturn]] void StartChild(const std::string &slave, const std::string &output,
                             const std::vector<std::string> &args) {
  setsid();
  int in = slave.empty() ? open("/dev/null", O_RDONLY) : open(slave.c_str(), O_RDWR);
  if (in >= 0) {
    termios t;
    if (tcgetattr(in, &t) == 0) {
      // Without this the terminal would echo each "stop 0" back to the master side, which this
      // program writes to but does not read.
      t.c_lflag &= ~(tcflag_t)(ECHO | ECHONL);
      tcsetattr(in, TCSANOW, &t);
    }
    dup2(in, 0);
    // The descriptor is closed only when it is not itself one of the standard three, which happens
    // if the program was started with some of them closed.
    if (in > 2) close(in);
  }
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
    if (out > 2) close(out);
  }
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // Between fork and execv the child still has the parent's handlers, which would merely count a
  // signal in the child's own copy of stopRequests. With the defaults back, a signal ends it.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  execv(argv[0], argv.data());
  // Reached only when execv failed. stderr already leads to the output file, so main finds this
  // text there and shows it for status 127. _exit is used because exit would flush the stdio
  // buffers copied from the parent a second time.
  fprintf(stderr, "repairdisk: cannot run %s: %s\n", argv[0], strerror(errno));
  _exit(127);
}

// The report's "end" value ("exit", "unloaded", ...), "" when there is none.
std::string ReportEnd(const std::string &report) {
  // A plain text search, not a JSON parser: it takes the first "end" key written with exactly one
  // space after the colon, and the text up to the next quote. A changed report layout makes it
  // return "", which main treats as a run that did not end properly.
  const std::string t = ReadFileText(report);
  const std::string key = "\"end\": \"";
  size_t at = t.find(key);
  if (at == std::string::npos) return "";
  size_t end = t.find('"', at + key.size());
  return end == std::string::npos ? "" : t.substr(at + key.size(), end - at - key.size());
}

}  // namespace

// Checks come first, then the lock, then the files placed for the run, then the child. Once the
// lock is held, every return goes through cleanUp; a new early return has to do the same, or
// placed files, box root and lock stay behind.
int main(int argc, char **argv) {
  Options opt = ParseOptions(argc, argv);
  for (const auto &f : {std::make_pair(opt.boxsim, "boxsim"), std::make_pair(opt.plugin, "the plug-in"),
                        std::make_pair(opt.language, "the language file")}) {
    if (access(f.first.c_str(), R_OK) != 0) {
      fprintf(stderr, "repairdisk: cannot find %s at %s: build it first (scripts/repair-disk does)\n",
              f.second, f.first.c_str());
      return EXIT_REFUSED;
    }
  }

  // ---- refusals: nothing is touched before these have passed
  std::string refusal = RefuseDisk(opt.dir);
  // Looked up before the lock is taken, so that a PC without busybox is refused while the disk is
  // still untouched. The message is used only when RefuseDisk had no reason of its own.
  const std::string busybox = HostBusybox();
  if (refusal.empty() && busybox.empty())
    refusal = "this PC has no busybox, which the plug-in needs for its find: install it\n"
              "(sudo apt-get install busybox)\n";
  DiskLock lock;
  std::string staleNotice;
  const std::string dir = Absolute(opt.dir);
  // The return value is not looked at: a lock held by another run shows itself through refusal,
  // which LockDisk fills and the next test reads.
  if (refusal.empty()) LockDisk(dir, &lock, &refusal, &staleNotice);
  if (!refusal.empty()) {
    fprintf(stderr, "repair-disk: refused, nothing on the disk was changed:\n%s", refusal.c_str());
    return EXIT_REFUSED;
  }

  // Installed before the first file is placed, so that Ctrl-C during the setup does not end the
  // program with files left on the disk. Such a request stays counted, and the run loop acts on it
  // in its first pass.
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStopSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // When stdout is a pipe whose reader has gone, the next write would otherwise end the program
  // before cleanUp.
  signal(SIGPIPE, SIG_IGN);

  const bool terminal = !opt.plain && isatty(STDOUT_FILENO) && getenv("TERM") &&
                        strcmp(getenv("TERM"), "dumb") != 0;
  Screen screen(terminal);
  Say("repairing the receiver's disk " + dir);
  // The notice brings its own line end, which is cut because Say adds one.
  if (!staleNotice.empty()) Say(staleNotice.substr(0, staleNotice.size() - 1));

  // ---- what the plug-in needs and a copied disk may lack
  const std::string settings = FindSettings(dir);
  if (settings.empty())
    Say("settings: the disk has none; the plug-in uses its defaults and writes them to " + dir +
        "/" + kSettingsFolder + "/Morvantide.ini, as on the receiver");
  else
    Say("settings: " + settings + " (the disk's own)");
  Say("  " + SettingsDigest(settings));
  bool failedSetup = false;
  const std::string busyboxRel = "ProgramFiles/busybox";
  const std::string languageRel = std::string(kSettingsFolder) + "/Morvantide.lng";
  // What a killed run left: only a link to a PC's busybox and a copy of the
  // language file count as its own, whatever its record says.
  std::vector<std::string> adopted;
  for (const std::string &rel : lock.placed) {
    const std::string p = dir + "/" + rel;
    char target[PATH_MAX];
    // A real busybox file makes readlink fail with -1, so it can never be adopted and later
    // deleted; only a link to one of the three paths below qualifies. The language file qualifies
    // only if its content equals the one this run would place.
    ssize_t n = rel == busyboxRel ? readlink(p.c_str(), target, sizeof target - 1) : -1;
    if (n > 0) target[n] = '\0';
    bool own = (n > 0 && (!strcmp(target, "/bin/busybox") || !strcmp(target, "/usr/bin/busybox") ||
                          !strcmp(target, "/usr/local/bin/busybox"))) ||
               (rel == languageRel && ReadFileText(p) == ReadFileText(opt.language));
    if (own) adopted.push_back(rel);
  }
  // Replaces the list from the disk's record before anything uses it, because cleanUp deletes
  // whatever lock.placed names.
  lock.placed = adopted;
  auto placed = [&](const std::string &rel) {
    for (const std::string &p : lock.placed)
      if (p == rel) return true;
    return false;
  };
  struct stat st;
  // Asked before the lstat below: an adopted link also exists on the disk and would otherwise pass
  // for the disk's own busybox and stay there.
  if (placed(busyboxRel)) {
    Say("busybox: ProgramFiles/busybox, left by the earlier run, is removed at the end");
  } else if (lstat((dir + "/" + busyboxRel).c_str(), &st) == 0) {
    Say("busybox: the disk's own is built for the receiver; the plug-in's find runs the PC's " + busybox);
  } else {
    std::string why;
    if (PlaceLink(dir, busyboxRel, busybox, &why)) {
      // Listed only after the link was made. What lock.placed holds is removed at the end, so a
      // file that was there before must not get into it.
      lock.placed.push_back(busyboxRel);
      Say("busybox: the disk has none; ProgramFiles/busybox links to the PC's " + busybox +
          " for this run");
    } else {
      Say("busybox: " + why);
      failedSetup = true;
    }
  }
  if (placed(languageRel)) {
    Say("language file: " + languageRel + ", left by the earlier run, is removed at the end");
  } else if (!HasLanguageFile(dir)) {
    std::string why;
    if (PlaceCopy(dir, languageRel, opt.language, &why)) {
      lock.placed.push_back(languageRel);
      Say("language file: the disk has none; " + opt.language + " is put there for this run");
    } else {
      Say("language file: " + why);
      failedSetup = true;
    }
  }
  // A failed setup makes no box root, yet the lock is recorded all the same. Both failures then
  // leave through the one cleanUp below.
  lock.root = failedSetup ? "" : MakeBoxRoot();
  RecordLock(lock);

  // The lock goes last, so that another run cannot take the disk while this run's files still lie
  // on it.
  auto cleanUp = [&]() {
    for (const std::string &rel : lock.placed) RemovePlaced(dir, rel);
    if (!lock.root.empty()) RemoveBoxRoot(lock.root);
    UnlockDisk(&lock);
  };
  if (failedSetup || lock.root.empty()) {
    if (!failedSetup) Say("cannot make a box root in the temporary folder");
    cleanUp();
    return EXIT_INCOMPLETE;
  }

  const std::string root = lock.root;
  // Turns the log's path inside the box into the one on the PC by cutting the 7 characters of
  // "/mnt/hd": with dir "/media/d", "/mnt/hd/a.log" becomes "/media/d/a.log".
  const std::string logPath = dir + std::string(RUNLOG_BOX_PATH).substr(sizeof "/mnt/hd" - 1);
  const std::string rawList = dir + "/tmp/MvtFileList.txt";
  const std::string consoleLog = root + "/console.log";
  const std::string output = root + "/boxsim.txt";
  const std::string report = opt.report.empty() ? root + "/report.json" : Absolute(opt.report);
  // A report from an earlier run would otherwise be read by ReportEnd as the result of this one if
  // boxsim ends without writing its own.
  if (!opt.report.empty()) unlink(report.c_str());
  Say("log: " + logPath);

  // The log may hold earlier runs. Reading starts at its present end, so the tally counts this run
  // only; with no log yet, FileSize gives -1 and reading starts at 0.
  long long logSize = FileSize(logPath);
  unsigned long long logPos = logSize > 0 ? (unsigned long long)logSize : 0;
  unsigned long long consolePos = 0;
  // An earlier run may have left its file list. Remembering how it looks now keeps its line count
  // from being shown as what this run found.
  const FileId rawBefore = IdOf(rawList);
  FileId rawSeen = rawBefore;

  // ---- the run
  std::string slave;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 && ptsname(master)) {
    // Copied at once, since ptsname returns a buffer that a later call overwrites. If any step
    // fails, slave stays empty and master is -1: the child then reads /dev/null, and the first
    // stop request becomes a SIGTERM.
    slave = ptsname(master);
  } else if (master >= 0) {
    close(master);
    master = -1;
  }
  const std::vector<std::string> args = {opt.boxsim, "--root", root, "--disk", dir, "--speed", opt.speed,
                                         "--report", report, Absolute(opt.plugin)};
  const double start = Now();
  pid_t child = fork();
  if (child == 0) StartChild(slave, output, args);
  if (child < 0) {
    Say(std::string("cannot start boxsim: ") + strerror(errno));
    cleanUp();
    return EXIT_INCOMPLETE;
  }

  RunLogTally tally;
  Progress progress(dir);
  std::string pendingLog, pendingConsole;
  int status = 0;
  bool ended = false, stopAsked = false;
  int stopsSent = 0;
  double lastStatus = -1;
  // Passes on complete lines and keeps the rest for the next call: after "a\nb" the line "a" goes
  // out and "b" waits, until "c\n" arrives and makes it "bc". With all set, after the child's end,
  // an unfinished last line is taken too. Each line goes to the tally, the progress and the
  // screen.
  auto takeLog = [&](bool all) {
    long long size = FileSize(logPath);
    // A log made anew (the plug-in replaces one that was no regular file) starts over.
    if (size >= 0 && (unsigned long long)size < logPos) logPos = 0;
    std::string more = ReadFrom(logPath, logPos, 1 << 20);
    logPos += more.size();
    pendingLog += more;
    size_t nl;
    while ((nl = pendingLog.find('\n')) != std::string::npos || (all && !pendingLog.empty())) {
      std::string line = nl == std::string::npos ? pendingLog : pendingLog.substr(0, nl);
      pendingLog.erase(0, nl == std::string::npos ? pendingLog.size() : nl + 1);
      tally.Add(line);
      progress.Line(RunLogText(line), Now());
      screen.Line(line);
      if (terminal) screen.Status(progress.Status(Now() - start, screen.Width()));
    }
    return !more.empty();
  };
  // Follows the console like takeLog follows the log, but shows nothing: only lines that start
  // with the processing text and carry a size ParseSizeText accepts move the progress on.
  auto takeConsole = [&]() {
    std::string more = ReadFrom(consoleLog, consolePos, 1 << 20);
    consolePos += more.size();
    pendingConsole += more;
    size_t nl;
    while ((nl = pendingConsole.find('\n')) != std::string::npos) {
      std::string line = pendingConsole.substr(0, nl);
      pendingConsole.erase(0, nl + 1);
      static const char kProcessing[] = "  ...processing=";
      uint64_t bytes;
      if (line.compare(0, sizeof kProcessing - 1, kProcessing) == 0 &&
          ParseSizeText(line.substr(sizeof kProcessing - 1), &bytes))
        progress.NavPosition(bytes, Now());
    }
  };
  const std::string logDir = dir + "/" + kSettingsFolder;
  const uint32_t kWatchMask = IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE;
  // Non-blocking, because the loop that empties the queue below reads until nothing is left and
  // would otherwise hang there.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  int logWatch = -1;
  // The folder is watched instead of console.log, which may not exist yet; its creation and growth
  // are both reported through the folder.
  if (watch >= 0) inotify_add_watch(watch, root.c_str(), kWatchMask);
  while (!ended) {
    // The first request asks politely through the terminal, the second sends SIGTERM, the third
    // and later ones SIGKILL. Since the count is copied, two signals within one pass skip the
    // polite step.
    if (stopRequests > stopsSent) {
      stopsSent = stopRequests;
      progress.Stopping();
      if (stopsSent == 1 && master >= 0) {
        // The firmware's stop request: the plug-in ends its step and cleans up.
        static const char kStop[] = "stop 0\n";
        ssize_t w = write(master, kStop, sizeof kStop - 1);
        (void)w;
        screen.Line("repair-disk: stopping: the plug-in ends what it is doing (Ctrl-C again ends it at once)");
      } else {
        kill(child, stopsSent >= 3 ? SIGKILL : SIGTERM);
        screen.Line("repair-disk: ending boxsim at once");
      }
      // Remembered separately from the log, so that the run counts as incomplete even if the
      // plug-in wrote no line about being stopped.
      stopAsked = true;
    }
    takeLog(false);
    takeConsole();
    FileId raw = IdOf(rawList);
    // Counting reads the whole list, so it is done only when the file has changed since the last
    // look. A list still being written is counted again as it grows.
    if (raw.exists && !(raw == rawSeen) && !(raw == rawBefore)) {
      rawSeen = raw;
      progress.Found(CountLines(rawList));
    }
    double now = Now();
    if (terminal && (lastStatus < 0 || now - lastStatus >= STATUS_REFRESH_S)) {
      screen.Status(progress.Status(now - start, screen.Width()));
      lastStatus = now;
    }
    // The log was read before this check, so lines written in between are still unread when the
    // child turns out to have ended; takeLog(true) after the loop fetches them. An error other
    // than EINTR also ends the loop, as waiting would never succeed.
    pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child || (r < 0 && errno != EINTR)) {
      ended = true;
      break;
    }
    // Woken as soon as the log or the console grows, so that lines show as
    // they are written and a nav job's time is its own, not the polling's.
    if (watch >= 0 && logWatch < 0) logWatch = inotify_add_watch(watch, logDir.c_str(), kWatchMask);
    if (watch >= 0) {
      pollfd p{watch, POLLIN, 0};
      // The timeout matters even with both watches in place: the child's end and the file list in
      // tmp raise no event here. A signal interrupts poll, so a stop request is handled without
      // waiting out the 50 ms.
      if (poll(&p, 1, (int)(POLL_US / 1000)) > 0) {
        char events[4096];
        // The events themselves are of no interest, as each pass looks at all files anyway. Left
        // unread, they would make poll return at once every time and the loop spin.
        while (read(watch, events, sizeof events) > 0) {
        }
      }
    } else {
      usleep(POLL_US);
    }
  }
  if (watch >= 0) close(watch);
  takeLog(true);
  tally.Finish();
  const double seconds = Now() - start;
  screen.ClearStatus();
  if (master >= 0) close(master);

  // ---- the end
  const int boxsimStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string problem;
  // The first case that fits gives the message, so causes that prevent a start stand before the
  // general one at the end. The texts are built here because boxsim's output, and the report
  // unless --report was given, lie in the box root that cleanUp deletes.
  if (boxsimStatus == 127 || boxsimStatus == 2 || !tally.launched) {
    problem = "boxsim could not run the plug-in:\n" + ReadFileText(output);
  } else if (!tally.unloaded.empty()) {
    problem = "the plug-in did not start: " + tally.unloaded + ".";
  } else if (tally.adTimeFrame) {
    problem = "the plug-in ended at once: the receiver's clock lies within the auto-descramble\n"
              "window of its settings (AutoDescrambleTimeStart/End), where it leaves the disk alone.";
  } else if (tally.stopped || stopAsked) {
    problem = "the run was stopped before its end: the summary counts what was done until then.";
  } else if (!tally.completed || ReportEnd(report) != "exit") {
    problem = "the plug-in did not run to its end (boxsim: " + ReadFileText(output) + ")";
  }
  if (tally.launched) fputs(SummaryText(tally, progress, seconds).c_str(), stdout);
  Say("log: " + logPath + " (this run: " + std::to_string(tally.lines) + " lines)");
  if (!opt.report.empty()) Say("report: " + report);
  // Done here and not left to cleanUp so that each removal can be reported. The list is emptied
  // afterwards, which leaves cleanUp only the box root and the lock.
  for (const std::string &rel : lock.placed)
    if (RemovePlaced(dir, rel)) Say("removed " + rel + " again, which was put there for the run");
  lock.placed.clear();
  cleanUp();
  if (!problem.empty()) {
    Say(problem);
    return EXIT_INCOMPLETE;
  }
  // Reached only by a run that came to its end, so failed repairs in a stopped run give
  // EXIT_INCOMPLETE, not EXIT_FAILURES.
  return tally.Total(RunLogGroup::Failure) > 0 ? EXIT_FAILURES : EXIT_DONE;
}
