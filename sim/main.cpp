// boxsim: the simulated receiver. Prepares a box root, loads a plug-in (.tap)
// with dlopen, enters it as the firmware does (__TAP_Init_, TAP_Main) and then
// delivers idle events, script actions and terminal commands on one thread
// until the plug-in calls TAP_Exit. At the end it tells what the plug-in left
// in the firmware (timers, auto-decrypt plan, shutdown request, keys).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/boxpath.h"
#include "sim/boxsim_children.h"
#include "sim/boxsim_shm.h"
#include "sim/fw_host.h"
#include "sim/host.h"
#include "sim/runlog.h"
#include "sim/script.h"
#include "sim/sim_internal.h"

namespace {

constexpr int EXIT_DONE = 0;     // TAP_Exit, unloaded by TAP_Main, or script quit
constexpr int EXIT_STOPPED = 1;  // safety stop or interrupted: the plug-in is still resident
constexpr int EXIT_USAGE = 2;    // bad option, bad script, plug-in not loadable

constexpr dword TAPCOM_MAGIC = 0x14011965;
constexpr dword TAPCOM_SENDER_ID = 0x8E0A4201;  // the simulated sending application
constexpr dword TAPCOM_STATUS_SENT = 1;
enum : size_t {
  TAPCOM_W_MAGIC,
  TAPCOM_W_VERSION,
  TAPCOM_W_LASTCHANGE,
  TAPCOM_W_FROM,
  TAPCOM_W_TO,
  TAPCOM_W_STATUS,
  TAPCOM_W_SERVICE,
  TAPCOM_W_PARAMVERSION,
  TAPCOM_W_PARAMBLOCK,
  TAPCOM_W_RETURN,
  TAPCOM_WORDS
};

constexpr word DEVEVT_SHUTDOWN = 0xEF00;
// Idle events: at most one per simulated tick and one per MIN_IDLE_PERIOD_US of
// real time, so that a plug-in polling a worker thread leaves the CPU to it.
constexpr long MIN_IDLE_PERIOD_US = 500;
constexpr long MAX_IDLE_SLEEP_US = 10000;

const char USAGE[] =
    "usage: boxsim [options] PLUGIN.tap\n"
    "\n"
    "Runs a TAP plug-in in the simulated receiver: loads it, calls __TAP_Init_ and\n"
    "TAP_Main, then delivers idle events (and the script's actions) until the\n"
    "plug-in calls TAP_Exit. All box paths live below the box root R, which is\n"
    "also the plug-in's working folder; its console output is kept in\n"
    "R/console.log and screenshots go to R/screenshots/.\n"
    "\n"
    "Box root and disk:\n"
    "  --root R            box root (created if missing; default: a new folder\n"
    "                      /tmp/boxsim-XXXXXX; at most 1535 bytes). The disk is\n"
    "                      R/mnt/hd.\n"
    "  --disk DIR          use DIR as the disk R/mnt/hd (a real PVR disk mounted on\n"
    "                      the PC); R/bin/find is then linked to the PC's busybox,\n"
    "                      because the disk's own busybox is built for the box\n"
    "  --busybox           link R/mnt/hd/ProgramFiles/busybox to the PC's busybox\n"
    "                      when the disk has none\n"
    "Clock:\n"
    "  --speed F           simulated time runs F times as fast as the PC's clock\n"
    "                      (default 1); 0: a stepped clock, one tick per idle event\n"
    "                      (worker threads' TAP_Delay then waits for those ticks)\n"
    "  --clock \"YYYY-MM-DD HH:MM\"  local time at the start (default: the PC's)\n"
    "  --uptime S          seconds the box has been running at the start (default 0)\n"
    "  --tz MINUTES        local time minus UTC, DST included (default: the PC's)\n"
    "  --dst on|off        daylight saving in effect (default: the PC's)\n"
    "  --max-seconds N     stop after N simulated seconds (safety stop, exit status 1);\n"
    "                      also when the plug-in stays inside one event too long\n"
    "Receiver:\n"
    "  --sysid N           system id (low 16 bits: the model; default 22010)\n"
    "  --version 0xNNNN    firmware version (default 0x1225)\n"
    "  --language N        menu language, TAP_GetSystemVar(1) (default 0)\n"
    "  --started-by-tap    the plug-in was started by another application (the\n"
    "                      starter's shared memory segment, key 0x15228, exists)\n"
    "  --state MAIN/SUB    firmware state (default 0/31, normal viewing)\n"
    "  --playing PATH      box path of the recording being played (/mnt/hd/...)\n"
    "  --play-mode N       play mode of --playing (default 2)\n"
    "  --recording PATH    a recording in progress, box path; repeat for slots 1, 2...\n"
    "                      (the first goes to slot 0). It runs from the start time\n"
    "                      for 120 minutes unless --recording-time follows it\n"
    "  --recording-time HH:MM,MINUTES  start and length of the last --recording\n"
    "  --timer \"YYYY-MM-DD HH:MM,MINUTES[,NAME]\"  a firmware timer (repeatable)\n"
    "  --padding PRE,POST  timer padding in minutes in the settings memory\n"
    "  --autodecrypt \"YYYY-MM-DD HH:MM,MINUTES\"  a decrypt run the firmware's\n"
    "                      auto-decrypt schedule holds at the start\n"
    "  --fault NAME:N[+]   make the N-th call (N+: and every later one) of a disk,\n"
    "                      heap, timer or OSD operation fail (repeatable); --report\n"
    "                      counts the calls of each. The TAP calls:\n"
    "                        fopen fread fwrite fseek create delete changedir findfirst\n"
    "                        memalloc timer_add osd_create\n"
    "                      the plug-in's host file calls (open and create, read, write,\n"
    "                      rename, hard and symbolic link, unlink and rmdir, stat,\n"
    "                      mkdir, open or read a folder, a command, pipe or tool):\n"
    "                        host_open host_read host_write host_rename host_link\n"
    "                        host_unlink host_stat host_mkdir host_readdir host_system\n"
    "Events:\n"
    "  --script FILE       actions at simulated times, one per line:\n"
    "                        T key 0xCODE          a key event (0x10017 = Exit)\n"
    "                        T stop N              a stop request (0 or 1: terminate)\n"
    "                        T tapcom S [TO [V]]   message for service S (0 = terminate)\n"
    "                                              to TO (default the plug-in's TAP ID,\n"
    "                                              0 = everyone), record version V (14)\n"
    "                        T state MAIN SUB      the firmware changes its state\n"
    "                        T screenshot F.png    the screen into R/screenshots/F.png\n"
    "                        T quit                end the run\n"
    "                      T is in seconds (\"2.5\"); '#' starts a comment. On a\n"
    "                      terminal without --script the same actions (without T)\n"
    "                      are read from standard input.\n"
    "Output:\n"
    "  --console           show the plug-in's console output (R/dev/pts/0) live\n"
    "  --report FILE       write the end-of-run report as JSON\n"
    "  --log               report stubbed calls and misuse of the API on stderr\n"
    "  --help              this text\n"
    "\n"
    "Exit status: 0 the plug-in called TAP_Exit, was unloaded by TAP_Main or the\n"
    "script quit; 1 safety stop or interrupted; 2 bad options or plug-in not loadable.\n";

// ---------------------------------------------------------------- options

struct TimerOption {
  int year, month, day, hour, minute, duration;
  std::string name;
};

struct RecordingOption {
  std::string path;
  int hour = -1, minute = 0, duration = 120;  // hour -1: the start time
};

struct Options {
  std::string root, disk, plugin, script, report;
  bool busybox = false, console = false, log = false, startedByTap = false;
  double speed = 1.0;
  bool clockSet = false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double uptime = 0;
  bool tzSet = false, dstSet = false, dst = false;
  int tz = 0;
  double maxSeconds = 0;
  dword sysid = 0, version = 0;
  bool sysidSet = false, versionSet = false;
  int language = 0;
  bool languageSet = false;
  dword mainState = STATE_Normal, subState = SUBSTATE_Normal;
  std::string playing;
  int playMode = 2;
  std::vector<RecordingOption> recordings;
  std::vector<TimerOption> timers;
  bool paddingSet = false;
  std::vector<TimerOption> autoDecrypt;  // at most one
  int prePad = 0, postPad = 0;
  std::vector<std::string> faults;
};

void StopConsole();

[[noreturn]] void Fail(const std::string &msg) {
  StopConsole();
  BoxsimEndChildren();
  fprintf(stderr, "boxsim: %s\n", msg.c_str());
  exit(EXIT_USAGE);
}

bool ToNumber(const char *s, double &out) {
  if (!s || !*s) return false;
  errno = 0;
  char *end = nullptr;
  out = strtod(s, &end);
  return !errno && !*end;
}

bool ToInt(const char *s, long long &out, int base = 0) {
  if (!s || !*s) return false;
  errno = 0;
  char *end = nullptr;
  out = strtoll(s, &end, base);
  return !errno && !*end;
}

bool ValidDate(int y, int m, int d, int h, int mi) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1900 || y > 2100 || m < 1 || m > 12 || d < 1 || d > days[m - 1] || h < 0 || h > 23 || mi < 0 || mi > 59)
    return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && d == 29 && !leap);
}

bool ParseClock(const char *s, int &y, int &m, int &d, int &h, int &mi, const char **rest) {
  int n = 0;
  if (sscanf(s, "%4d-%2d-%2d %2d:%2d%n", &y, &m, &d, &h, &mi, &n) != 5) return false;
  if (rest) {
    *rest = s + n;
  } else if (s[n]) {
    return false;
  }
  return ValidDate(y, m, d, h, mi);
}

Options ParseOptions(int argc, char **argv) {
  enum {
    O_ROOT = 1000, O_DISK, O_BUSYBOX, O_SPEED, O_CLOCK, O_UPTIME, O_TZ, O_DST, O_MAXSEC, O_SYSID, O_VERSION,
    O_LANGUAGE, O_STATE, O_PLAYING, O_PLAYMODE, O_RECORDING, O_RECTIME, O_TIMER, O_PADDING, O_AUTODEC, O_FAULT, O_SCRIPT,
    O_CONSOLE, O_REPORT, O_LOG, O_STARTED, O_HELP
  };
  static const option longOptions[] = {
      {"root", required_argument, nullptr, O_ROOT},
      {"disk", required_argument, nullptr, O_DISK},
      {"busybox", no_argument, nullptr, O_BUSYBOX},
      {"speed", required_argument, nullptr, O_SPEED},
      {"clock", required_argument, nullptr, O_CLOCK},
      {"uptime", required_argument, nullptr, O_UPTIME},
      {"tz", required_argument, nullptr, O_TZ},
      {"dst", required_argument, nullptr, O_DST},
      {"max-seconds", required_argument, nullptr, O_MAXSEC},
      {"sysid", required_argument, nullptr, O_SYSID},
      {"version", required_argument, nullptr, O_VERSION},
      {"language", required_argument, nullptr, O_LANGUAGE},
      {"state", required_argument, nullptr, O_STATE},
      {"playing", required_argument, nullptr, O_PLAYING},
      {"play-mode", required_argument, nullptr, O_PLAYMODE},
      {"recording", required_argument, nullptr, O_RECORDING},
      {"recording-time", required_argument, nullptr, O_RECTIME},
      {"timer", required_argument, nullptr, O_TIMER},
      {"padding", required_argument, nullptr, O_PADDING},
      {"autodecrypt", required_argument, nullptr, O_AUTODEC},
      {"fault", required_argument, nullptr, O_FAULT},
      {"script", required_argument, nullptr, O_SCRIPT},
      {"console", no_argument, nullptr, O_CONSOLE},
      {"report", required_argument, nullptr, O_REPORT},
      {"log", no_argument, nullptr, O_LOG},
      {"started-by-tap", no_argument, nullptr, O_STARTED},
      {"help", no_argument, nullptr, O_HELP},
      {nullptr, 0, nullptr, 0},
  };
  Options o;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, "+", longOptions, nullptr)) != -1) {
    const std::string arg = optarg ? optarg : "";
    const std::string bad = "bad value '" + arg + "' for --" +
                            (c >= O_ROOT && c <= O_HELP ? longOptions[c - O_ROOT].name : "?");
    long long n;
    double f;
    switch (c) {
      case O_ROOT: o.root = arg; break;
      case O_DISK: o.disk = arg; break;
      case O_BUSYBOX: o.busybox = true; break;
      case O_SPEED:
        if (!ToNumber(optarg, f) || f < 0 || f > 1e6) Fail(bad + " (a factor from 0 to 1000000)");
        o.speed = f;
        break;
      case O_CLOCK:
        if (!ParseClock(optarg, o.year, o.month, o.day, o.hour, o.minute, nullptr))
          Fail(bad + " (\"YYYY-MM-DD HH:MM\")");
        o.clockSet = true;
        break;
      case O_UPTIME:
        if (!ToNumber(optarg, f) || f < 0 || f > 4e7) Fail(bad + " (seconds)");
        o.uptime = f;
        break;
      case O_TZ:
        if (!ToInt(optarg, n, 10) || n < -900 || n > 900) Fail(bad + " (minutes east of UTC)");
        o.tz = (int)n;
        o.tzSet = true;
        break;
      case O_DST:
        if (arg != "on" && arg != "off") Fail(bad + " (on or off)");
        o.dst = arg == "on";
        o.dstSet = true;
        break;
      case O_MAXSEC:
        if (!ToNumber(optarg, f) || f <= 0) Fail(bad + " (seconds above 0)");
        o.maxSeconds = f;
        break;
      case O_SYSID:
        if (!ToInt(optarg, n) || n < 0 || n > 0xFFFFFFFFll) Fail(bad);
        o.sysid = (dword)n;
        o.sysidSet = true;
        break;
      case O_VERSION:
        if (!ToInt(optarg, n) || n < 0 || n > 0xFFFFFFFFll) Fail(bad);
        o.version = (dword)n;
        o.versionSet = true;
        break;
      case O_LANGUAGE:
        if (!ToInt(optarg, n) || n < 0 || n > 255) Fail(bad);
        o.language = (int)n;
        o.languageSet = true;
        break;
      case O_STATE: {
        unsigned m, s;
        char extra;
        if (sscanf(optarg, "%u/%u%c", &m, &s, &extra) != 2) Fail(bad + " (MAIN/SUB)");
        o.mainState = m;
        o.subState = s;
        break;
      }
      case O_PLAYING:
        if (arg.compare(0, 8, "/mnt/hd/") != 0) Fail(bad + " (a box path below /mnt/hd/)");
        o.playing = arg;
        break;
      case O_PLAYMODE:
        if (!ToInt(optarg, n) || n < 0 || n > 255) Fail(bad);
        o.playMode = (int)n;
        break;
      case O_RECORDING:
        if (arg.compare(0, 8, "/mnt/hd/") != 0) Fail(bad + " (a box path below /mnt/hd/)");
        if (o.recordings.size() >= (size_t)SIM_REC_SLOTS) Fail("too many --recording options");
        o.recordings.push_back(RecordingOption{arg});
        break;
      case O_RECTIME: {
        int h, mi, d;
        char extra;
        if (o.recordings.empty()) Fail("--recording-time needs a --recording before it");
        if (sscanf(optarg, "%d:%d,%d%c", &h, &mi, &d, &extra) != 3 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
            d <= 0 || d > 24 * 60)
          Fail(bad + " (HH:MM,MINUTES)");
        o.recordings.back().hour = h;
        o.recordings.back().minute = mi;
        o.recordings.back().duration = d;
        break;
      }
      case O_TIMER: {
        TimerOption t;
        const char *rest = nullptr;
        if (!ParseClock(optarg, t.year, t.month, t.day, t.hour, t.minute, &rest) || *rest != ',')
          Fail(bad + " (\"YYYY-MM-DD HH:MM,MINUTES[,NAME]\")");
        std::string tail = rest + 1;
        size_t comma = tail.find(',');
        std::string minutes = tail.substr(0, comma);
        if (!ToInt(minutes.c_str(), n, 10) || n <= 0 || n > 0xFFFF) Fail(bad + " (duration in minutes)");
        t.duration = (int)n;
        if (comma != std::string::npos) t.name = tail.substr(comma + 1);
        if (t.name.size() >= TIMER_FILENAME_SIZE) Fail(bad + " (name too long)");
        o.timers.push_back(t);
        break;
      }
      case O_AUTODEC: {
        TimerOption t;
        const char *rest = nullptr;
        if (!ParseClock(optarg, t.year, t.month, t.day, t.hour, t.minute, &rest) || *rest != ',' ||
            !ToInt(rest + 1, n, 10) || n <= 0 || n > 0xFFFF)
          Fail(bad + " (\"YYYY-MM-DD HH:MM,MINUTES\")");
        t.duration = (int)n;
        o.autoDecrypt.assign(1, t);
        break;
      }
      case O_PADDING: {
        int a, b;
        char extra;
        if (sscanf(optarg, "%d,%d%c", &a, &b, &extra) != 2 || a < 0 || a > 31 || b < 0 || b > 31)
          Fail(bad + " (PRE,POST minutes, 0-31)");
        o.paddingSet = true;
        o.prePad = a;
        o.postPad = b;
        break;
      }
      case O_FAULT: o.faults.push_back(arg); break;
      case O_SCRIPT: o.script = arg; break;
      case O_CONSOLE: o.console = true; break;
      case O_REPORT: o.report = arg; break;
      case O_LOG: o.log = true; break;
      case O_STARTED: o.startedByTap = true; break;
      case O_HELP:
        fputs(USAGE, stdout);
        exit(EXIT_DONE);
      default:
        if (optopt >= O_ROOT && optopt <= O_HELP)
          Fail(std::string("option --") + longOptions[optopt - O_ROOT].name + " needs a value (see --help)");
        Fail(std::string("unknown option '") + argv[optind - 1] + "' (see --help)");
    }
  }
  if (optind >= argc) Fail("no plug-in given (see --help)");
  if (optind + 1 < argc) Fail(std::string("unexpected argument '") + argv[optind + 1] + "' (see --help)");
  o.plugin = argv[optind];
  return o;
}

// ---------------------------------------------------------------- run state

struct KeyRecord {
  double time;
  dword code, result;
  bool nested;
};
struct TapcomRecord {
  double time;
  dword service, to, version, status, returned;
  bool nested;
};
struct StopRecord {
  double time;
  dword param, result;
};

Options opt;
std::string root;
std::vector<ScriptAction> script;
size_t nextAction = 0;
bool readingTerminal = false;
bool interactive = false;
std::string stdinBuffer;
std::atomic<bool> interrupted{false};
dword tapId = 0;
bool tapIdKnown = false;
int mainResult = -1;
bool mainReturned = false;
std::vector<KeyRecord> keys;
std::vector<TapcomRecord> tapcoms;
std::vector<StopRecord> stops;
std::vector<std::string> screenshots;
unsigned long idleEvents = 0;
std::atomic<unsigned long> rounds{0};  // housekeeping rounds, watched by the watchdog
constexpr double STUCK_REAL_SECONDS = 60;
int64_t lastUptimeSecond = -1;
// Where the plug-in's log ended before the run: the report counts what it
// logged from there on.
uint64_t pluginLogStart = 0;

// Console capture: R/dev/pts/0 is a FIFO drained by one thread into
// R/console.log (and onto stdout with --console), so that the plug-in can open
// it for writing like a terminal and nothing it writes is lost or overwritten.
std::thread consoleThread;
std::atomic<bool> consoleStop{false};
int consoleFd = -1;
std::atomic<unsigned long> consoleMessages{0};

double SimSeconds() { return TAP_GetTick() / 100.0; }

double MonoNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void ConsoleLoop(std::string logPath, bool live) {
  FILE *log = fopen(logPath.c_str(), "w");
  std::string pending;
  char buf[4096];
  auto flushText = [&](bool all) {
    // A message ends with its NUL byte; a line feed ends a line.
    size_t start = 0;
    for (size_t i = 0; i < pending.size(); i++) {
      char ch = pending[i];
      if (ch != '\0' && ch != '\n') continue;
      std::string text = pending.substr(start, i - start);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (ch == '\0') consoleMessages++;
      if (!text.empty() || ch == '\n') {
        if (log) fprintf(log, "%s\n", text.c_str());
        if (live) printf("[console] %s\n", text.c_str());
      }
      start = i + 1;
    }
    pending.erase(0, start);
    if (all && !pending.empty()) {
      if (log) fprintf(log, "%s\n", pending.c_str());
      if (live) printf("[console] %s\n", pending.c_str());
      pending.clear();
    }
    if (log) fflush(log);
    if (live) fflush(stdout);
  };
  while (true) {
    pollfd p{consoleFd, POLLIN, 0};
    int r = poll(&p, 1, 50);
    bool stopping = consoleStop.load();
    if (r > 0) {
      ssize_t n = read(consoleFd, buf, sizeof buf);
      if (n > 0) {
        pending.append(buf, (size_t)n);
        flushText(false);
        continue;
      }
    }
    if (stopping) break;
  }
  flushText(true);
  if (log) fclose(log);
}

bool StartConsole() {
  std::string fifo = root + "/dev/pts/0";
  struct stat st;
  if (lstat(fifo.c_str(), &st) == 0 && !S_ISFIFO(st.st_mode)) unlink(fifo.c_str());
  if (lstat(fifo.c_str(), &st) != 0 && mkfifo(fifo.c_str(), 0666) != 0) return false;
  // Read and write: the FIFO never reports end-of-file between two writers.
  consoleFd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (consoleFd < 0) return false;
  consoleThread = std::thread(ConsoleLoop, root + "/console.log", opt.console);
  return true;
}

void StopConsole() {
  if (!consoleThread.joinable()) return;
  consoleStop = true;
  consoleThread.join();
}

// ---------------------------------------------------------------- screenshots
// The screen is copied at the action's time; the PNG is written by a thread of
// its own, so that the observer's work does not take the box's time.
std::mutex shotMutex;
std::condition_variable shotWake;
std::deque<std::pair<std::string, std::vector<dword>>> shotQueue;
bool shotsClosing = false;
std::thread shotThread;

void ShotLoop() {
  std::unique_lock<std::mutex> lock(shotMutex);
  while (true) {
    shotWake.wait(lock, [] { return shotsClosing || !shotQueue.empty(); });
    if (shotQueue.empty()) return;
    auto shot = std::move(shotQueue.front());
    shotQueue.pop_front();
    lock.unlock();
    if (!SimWritePng(shot.first.c_str(), shot.second))
      fprintf(stderr, "boxsim: cannot write the screenshot %s\n", shot.first.c_str());
    lock.lock();
  }
}

void QueueShot(const std::string &path, std::vector<dword> screen) {
  std::lock_guard<std::mutex> lock(shotMutex);
  if (!shotThread.joinable()) shotThread = std::thread(ShotLoop);
  shotQueue.emplace_back(path, std::move(screen));
  shotWake.notify_one();
}

// Writes the screenshots still queued.
void StopShots() {
  {
    std::lock_guard<std::mutex> lock(shotMutex);
    if (!shotThread.joinable()) return;
    shotsClosing = true;
    shotWake.notify_one();
  }
  shotThread.join();
}

// ---------------------------------------------------------------- report

std::string Hex(dword v) {
  char b[16];
  snprintf(b, sizeof b, "0x%X", v);
  return b;
}

std::string Json(const std::string &s) {
  std::string out = "\"";
  for (unsigned char ch : s) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20) {
          char b[8];
          snprintf(b, sizeof b, "\\u%04x", ch);
          out += b;
        } else {
          out += (char)ch;
        }
    }
  }
  return out + "\"";
}

std::string Num(double v) {
  char b[32];
  snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// "YYYY-MM-DD HH:MM" of a TF time.
std::string TfText(dword tf) {
  if (tf == 0) return "";
  word y;
  byte m, d, wd;
  TAP_ExtractMjd((word)(tf >> 16), &y, &m, &d, &wd);
  char b[32];
  snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u", y, m, d, (tf >> 8) & 0xFF, tf & 0xFF);
  return b;
}

word GetLE16(const byte *p) { return (word)(p[0] | p[1] << 8); }

std::string TimerName(const TYPE_TimerInfo &t) {
  const char *n = (const char *)t.bytes + TIMER_FILENAME;
  return std::string(n, strnlen(n, TIMER_FILENAME_SIZE));
}

void WriteReport(const std::string &end, int status) {
  bool exited = SimExitCalled();
  std::vector<TYPE_TimerInfo> timers = SimTimers();
  const byte *ad = SimFwAutoDecBlock();
  dword adStart = GetWordAt(ad, FW_AUTODEC_START), adEnd = GetWordAt(ad, FW_AUTODEC_END);
  dword adControl = GetWordAt(ad, FW_AUTODEC_CONTROL), adAuto = GetWordAt(ad, FW_AUTODEC_AUTOMODE);
  unsigned adCount = (adControl >> 25) & 0x3F;
  std::vector<std::string> adFiles;
  for (unsigned i = 0; i < adCount && i < FW_AUTODEC_NAME_COUNT; i++) {
    const char *n = (const char *)ad + FW_AUTODEC_NAMES + i * FW_AUTODEC_NAME_SIZE;
    adFiles.push_back(std::string(n, strnlen(n, FW_AUTODEC_NAME_SIZE)));
  }
  bool adPlanned = adStart || adEnd || adControl || adAuto;
  auto devEvents = SimFwDeviceEvents();
  bool shutdown = false;
  for (auto &e : devEvents) shutdown = shutdown || e.first == DEVEVT_SHUTDOWN;

  // ---- summary on stdout
  printf("boxsim: %s after %s simulated seconds (%lu idle events)\n",
         end == "exit"       ? "the plug-in called TAP_Exit"
         : end == "unloaded" ? "TAP_Main returned 0: plug-in unloaded"
         : end == "quit"     ? "script quit; plug-in still resident"
         : end == "max-seconds" ? "safety stop (--max-seconds); plug-in still resident"
                               : "interrupted; plug-in still resident",
         Num(SimSeconds()).c_str(), idleEvents);
  printf("boxsim: TAP_Main returned %d, TAP_Exit %s\n", mainResult, exited ? "called" : "not called");
  printf("boxsim: timers left: %zu\n", timers.size());
  for (auto &t : timers)
    printf("boxsim:   %s, %u minutes, \"%s\"\n", TfText(GetWordAt(t.bytes, TIMER_START)).c_str(),
           GetLE16(t.bytes + TIMER_DURATION), TimerName(t).c_str());
  if (adPlanned) {
    printf("boxsim: auto-decrypt plan: %s to %s, %u minutes, %s, %s originals, %u file(s)\n",
           TfText(adStart).c_str(), TfText(adEnd).c_str(), adControl & 0xFFFF, adAuto ? "automatic" : "listed",
           (adControl >> 23) & 1 ? "delete" : "keep", adCount);
  } else {
    printf("boxsim: auto-decrypt plan: none\n");
  }
  printf("boxsim: shutdown requested: %s\n", shutdown ? "yes" : "no");
  unsigned consumed = 0;
  for (auto &k : keys) consumed += k.result == 0;
  printf("boxsim: keys: %zu delivered, %u consumed, %zu passed on\n", keys.size(), consumed, keys.size() - consumed);
  printf("boxsim: box root: %s (console: %s/console.log)\n", root.c_str(), root.c_str());
  fflush(stdout);

  if (opt.report.empty()) return;
  std::ostringstream j;
  j << "{\n";
  j << "  \"plugin\": " << Json(opt.plugin) << ",\n";
  j << "  \"root\": " << Json(root) << ",\n";
  j << "  \"end\": " << Json(end) << ",\n";
  j << "  \"tap_id\": " << (tapIdKnown ? std::to_string(tapId) : std::string("null")) << ",\n";
  j << "  \"exit_status\": " << status << ",\n";
  j << "  \"tap_exit_called\": " << (exited ? "true" : "false") << ",\n";
  j << "  \"main_result\": " << mainResult << ",\n";
  j << "  \"unloaded\": " << (mainReturned && mainResult == 0 ? "true" : "false") << ",\n";
  j << "  \"simulated_seconds\": " << Num(SimSeconds()) << ",\n";
  j << "  \"ticks\": " << TAP_GetTick() << ",\n";
  j << "  \"idle_events\": " << idleEvents << ",\n";
  j << "  \"max_event_nesting\": " << SimMaxEventDepth() << ",\n";
  j << "  \"timers\": [";
  for (size_t i = 0; i < timers.size(); i++) {
    const TYPE_TimerInfo &t = timers[i];
    dword start = GetWordAt(t.bytes, TIMER_START);
    j << (i ? ",\n" : "\n") << "    {\"start\": " << Json(TfText(start)) << ", \"start_tf\": " << start
      << ", \"duration\": " << GetLE16(t.bytes + TIMER_DURATION) << ", \"tuner\": " << (int)t.bytes[TIMER_TUNER]
      << ", \"record\": " << (int)t.bytes[TIMER_ISREC] << ", \"file\": " << Json(TimerName(t)) << "}";
  }
  j << (timers.empty() ? "],\n" : "\n  ],\n");
  j << "  \"autodecrypt\": {\"planned\": " << (adPlanned ? "true" : "false") << ", \"start\": " << Json(TfText(adStart))
    << ", \"start_tf\": " << adStart << ", \"end\": " << Json(TfText(adEnd)) << ", \"end_tf\": " << adEnd
    << ", \"duration\": " << (adControl & 0xFFFF) << ", \"control\": " << adControl
    << ", \"delete_original\": " << ((adControl >> 23) & 1 ? "true" : "false") << ", \"automode\": " << adAuto
    << ", \"file_count\": " << adCount << ", \"files\": [";
  for (size_t i = 0; i < adFiles.size(); i++) j << (i ? ", " : "") << Json(adFiles[i]);
  j << "]},\n";
  j << "  \"shutdown_requested\": " << (shutdown ? "true" : "false") << ",\n";
  j << "  \"device_events\": [";
  for (size_t i = 0; i < devEvents.size(); i++)
    j << (i ? ", " : "") << "{\"event\": " << devEvents[i].first << ", \"param\": " << devEvents[i].second << "}";
  j << "],\n";
  j << "  \"timer_list_updates\": " << SimFwOptimizeListCalls() << ",\n";
  j << "  \"keys\": [";
  for (size_t i = 0; i < keys.size(); i++) {
    const KeyRecord &k = keys[i];
    j << (i ? ",\n" : "\n") << "    {\"time\": " << Num(k.time) << ", \"code\": " << k.code << ", \"code_hex\": "
      << Json(Hex(k.code)) << ", \"result\": " << k.result << ", \"consumed\": " << (k.result == 0 ? "true" : "false")
      << ", \"nested\": " << (k.nested ? "true" : "false") << "}";
  }
  j << (keys.empty() ? "],\n" : "\n  ],\n");
  j << "  \"stops\": [";
  for (size_t i = 0; i < stops.size(); i++)
    j << (i ? ", " : "") << "{\"time\": " << Num(stops[i].time) << ", \"param\": " << stops[i].param
      << ", \"result\": " << stops[i].result << "}";
  j << "],\n";
  j << "  \"tapcom\": [";
  for (size_t i = 0; i < tapcoms.size(); i++) {
    const TapcomRecord &t = tapcoms[i];
    j << (i ? ", " : "") << "{\"time\": " << Num(t.time) << ", \"service\": " << t.service << ", \"to\": " << t.to
      << ", \"version\": " << t.version << ", \"status\": " << t.status << ", \"return_value\": " << t.returned
      << ", \"nested\": " << (t.nested ? "true" : "false") << "}";
  }
  j << "],\n";
  j << "  \"screenshots\": [";
  for (size_t i = 0; i < screenshots.size(); i++) j << (i ? ", " : "") << Json(screenshots[i]);
  j << "],\n";
  j << "  \"console_messages\": " << consoleMessages.load() << ",\n";
  j << "  \"open_files\": " << SimOpenFileCount() << ",\n";
  j << "  \"heap_blocks\": " << SimLiveHeapBlocks() << ",\n";
  j << "  \"regions\": " << SimRegions().size() << ",\n";
  j << "  \"exit_normal_level\": " << SimNormalLevel() << ",\n";
  j << "  \"guest_errors\": " << SimGuestErrorCount() << ",\n";
  j << "  \"calls\": {";
  {
    bool first = true;
    for (const auto &c : SimFaultCalls()) {
      j << (first ? "" : ", ") << Json(c.first) << ": " << c.second;
      first = false;
    }
  }
  j << "},\n";
  j << "  \"repairs\": " << TallyRunLogFile(root, pluginLogStart).Json() << "\n";
  j << "}\n";
  std::ofstream out(opt.report, std::ios::trunc);
  out << j.str();
  if (!out) fprintf(stderr, "boxsim: cannot write the report %s\n", opt.report.c_str());
}

// Ends the run from wherever it is, possibly deep inside the plug-in's stack
// while its worker threads still run: nothing is torn down under them.
[[noreturn]] void Finish(const std::string &end, int status) {
  SimSetRoundHook(nullptr);
  // The plug-in's tools end with the run, not after it.
  BoxsimEndChildren();
  StopConsole();
  StopShots();
  WriteReport(end, status);
  fflush(nullptr);
  _exit(status);
}

// ---------------------------------------------------------------- actions

void Perform(const ScriptAction &a) {
  double now = SimSeconds();
  bool nested = SimEventDepth() > 0;
  switch (a.kind) {
    case ScriptKind::Key: {
      // Listed before delivery, so that keys arriving nested keep their order.
      size_t at = keys.size();
      keys.push_back(KeyRecord{now, a.a, 0, nested});
      dword r = SimSendEvent(EVT_KEY, a.a, 0);
      keys[at].result = r;
      break;
    }
    case ScriptKind::Stop: {
      size_t at = stops.size();
      stops.push_back(StopRecord{now, a.a, 0});
      dword r = SimSendEvent(EVT_STOP, a.a, 0);
      stops[at].result = r;
      break;
    }
    case ScriptKind::Tapcom: {
      // The sender's record lives in low memory: the event passes its address in a 32-bit word.
      dword *rec = (dword *)SimLowAlloc(TAPCOM_WORDS * sizeof(dword));
      if (!rec) {
        fprintf(stderr, "boxsim: no low memory for a message record\n");
        break;
      }
      rec[TAPCOM_W_MAGIC] = TAPCOM_MAGIC;
      rec[TAPCOM_W_VERSION] = a.c;
      rec[TAPCOM_W_LASTCHANGE] = TAP_GetTick();
      rec[TAPCOM_W_FROM] = TAPCOM_SENDER_ID;
      rec[TAPCOM_W_TO] = a.hasTo ? a.b : tapId;
      rec[TAPCOM_W_STATUS] = TAPCOM_STATUS_SENT;
      rec[TAPCOM_W_SERVICE] = a.a;
      size_t at = tapcoms.size();
      tapcoms.push_back(TapcomRecord{now, a.a, rec[TAPCOM_W_TO], a.c, 0, 0, nested});
      SimSendEvent(EVT_TAPCOM, WordFromPtr(rec), 0);
      // The receiver must be done with the record within the event.
      tapcoms[at].status = rec[TAPCOM_W_STATUS];
      tapcoms[at].returned = rec[TAPCOM_W_RETURN];
      SimLowFree(rec);
      break;
    }
    case ScriptKind::State: SimSetState(a.a, a.b); break;
    case ScriptKind::Screenshot: {
      std::string dir = root + "/screenshots";
      mkdir(dir.c_str(), 0777);
      std::string path = dir + "/" + a.file;
      QueueShot(path, SimScreen());
      screenshots.push_back(path);
      break;
    }
    case ScriptKind::Quit: Finish("quit", EXIT_DONE);
  }
}

void ReadTerminal() {
  if (!interactive) return;
  char buf[512];
  while (true) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) {
      interactive = false;
      return;
    }
    stdinBuffer.append(buf, (size_t)n);
    size_t nl;
    while ((nl = stdinBuffer.find('\n')) != std::string::npos) {
      std::string line = stdinBuffer.substr(0, nl);
      stdinBuffer.erase(0, nl + 1);
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      ScriptAction a;
      std::string err;
      if (ParseScriptAction(line, a, err)) {
        Perform(a);
      } else {
        fprintf(stderr, "boxsim: %s\n", err.c_str());
      }
    }
  }
}

// Everything that is due now: script actions, terminal commands, the uptime
// file, the safety stop. Runs at the top level and in every TAP_SystemProc round.
void Housekeeping() {
  rounds++;
  if (interrupted) Finish("interrupted", EXIT_STOPPED);
  double now = SimSeconds();
  if (opt.maxSeconds > 0 && now >= opt.maxSeconds) Finish("max-seconds", EXIT_STOPPED);
  int64_t second = (int64_t)now;
  if (second != lastUptimeSecond) {
    lastUptimeSecond = second;
    SimWriteUptime();
  }
  // An action is taken off the list before it runs, so that the next one can
  // arrive nested while the plug-in handles this one in a long step.
  while (nextAction < script.size() && script[nextAction].time <= SimSeconds()) {
    const ScriptAction a = script[nextAction++];
    Perform(a);
  }
  if (!readingTerminal) {
    readingTerminal = true;
    ReadTerminal();
    readingTerminal = false;
  }
}

void OnSignal(int) { interrupted = true; }

// With --max-seconds a watchdog ends a run whose event thread no longer comes
// back to boxsim (a plug-in stuck inside one event): the safety stop must hold
// even then. It cannot write the report safely, so it only says why.

void Watchdog() {
  unsigned long seen = rounds;
  double since = MonoNow();
  while (true) {
    usleep(100000);
    unsigned long now = rounds;
    if (now != seen) {
      seen = now;
      since = MonoNow();
    }
    bool pastLimit = SimSeconds() >= opt.maxSeconds + 2;
    bool stuck = MonoNow() - since >= STUCK_REAL_SECONDS;
    if (pastLimit || stuck) {
      fprintf(stderr, "boxsim: safety stop: the plug-in has not returned from an event for %.0f %s seconds\n",
              pastLimit ? SimSeconds() - opt.maxSeconds : MonoNow() - since, pastLimit ? "simulated" : "real");
      fflush(nullptr);
      BoxsimEndChildren();
      _exit(EXIT_STOPPED);
    }
  }
}

// ---------------------------------------------------------------- set-up

std::string Absolute(const std::string &p) {
  if (!p.empty() && p[0] == '/') return p;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return p;
  return std::string(cwd) + "/" + p;
}

bool MakeDirs(const std::string &path) {
  for (size_t i = 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    std::string cur = path.substr(0, i);
    if (mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HostBusybox() {
  for (const char *p : {"/bin/busybox", "/usr/bin/busybox", "/usr/local/bin/busybox"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

void PrepareRoot() {
  if (opt.root.empty()) {
    char tmpl[] = "/tmp/boxsim-XXXXXX";
    if (!mkdtemp(tmpl)) Fail(std::string("cannot make a box root in /tmp: ") + strerror(errno));
    root = tmpl;
  } else {
    root = Absolute(opt.root);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // The plug-in's host-path buffers hold the root and any box path behind it.
    static_assert(BOX_ROOT_SIZE - 1 == 1535, "the help text names the longest box root");
    if (root.size() >= BOX_ROOT_SIZE)
      Fail("the box root " + root + " is longer than " + std::to_string(BOX_ROOT_SIZE - 1) + " bytes");
    if (!MakeDirs(root)) Fail("cannot create the box root " + root + ": " + strerror(errno));
  }
  if (!opt.disk.empty()) {
    std::string disk = Absolute(opt.disk);
    struct stat st;
    if (stat(disk.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Fail("--disk " + opt.disk + " is not a folder");
    if (!MakeDirs(root + "/mnt")) Fail("cannot create " + root + "/mnt");
    std::string hd = root + "/mnt/hd";
    if (lstat(hd.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        unlink(hd.c_str());
      } else if (!S_ISDIR(st.st_mode) || rmdir(hd.c_str()) != 0) {
        Fail(hd + " already exists and is not empty: choose another --root for --disk");
      }
    }
    if (symlink(disk.c_str(), hd.c_str()) != 0) Fail("cannot link " + hd + " to " + disk + ": " + strerror(errno));
  } else {
    // A root once used with --disk still links to that disk: never work on it unasked.
    struct stat st;
    std::string hd = root + "/mnt/hd";
    char target[4096];
    ssize_t n;
    if (lstat(hd.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && (n = readlink(hd.c_str(), target, sizeof target - 1)) > 0) {
      target[n] = '\0';
      Fail(hd + " links to " + target + " (an earlier --disk run): give --disk again or another --root");
    }
  }
  if (!SimSetBoxRoot(root.c_str())) Fail("cannot use " + root + " as the box root");
  SimResetHost();
  std::string bb = HostBusybox();
  struct stat st;
  if (!opt.disk.empty() && lstat((root + "/bin/find").c_str(), &st) != 0) {
    if (bb.empty()) Fail("--disk needs the PC's busybox (install busybox)");
    if (symlink(bb.c_str(), (root + "/bin/find").c_str()) != 0) Fail("cannot link " + root + "/bin/find");
  }
  std::string diskBusybox = root + "/mnt/hd/ProgramFiles/busybox";
  if (opt.busybox && lstat(diskBusybox.c_str(), &st) != 0) {
    if (bb.empty()) Fail("--busybox: the PC has no busybox (install busybox)");
    if (symlink(bb.c_str(), diskBusybox.c_str()) != 0) Fail("cannot link " + diskBusybox);
  }
  const char *path = getenv("PATH");
  std::string newPath = root + "/bin" + (path && *path ? std::string(":") + path : std::string());
  setenv("PATH", newPath.c_str(), 1);
}

void ApplyOptions() {
  if (opt.log) SimSetLogMask(SIM_LOG_UNIMP | SIM_LOG_GUEST);
  BoxsimSetStartedByTap(opt.startedByTap);
  time_t pcNow = time(nullptr);
  struct tm lt;
  localtime_r(&pcNow, &lt);
  SimSetTimeZone(opt.tzSet ? opt.tz : (int)(lt.tm_gmtoff / 60));
  SimSetDaylightSaving(opt.dstSet ? opt.dst : lt.tm_isdst > 0);
  if (opt.clockSet) SimSetLocalTime(opt.year, opt.month, opt.day, opt.hour, opt.minute, 0);
  SimSetUptime((dword)(opt.uptime * 100));
  if (opt.sysidSet) SimSetSystemId(opt.sysid);
  if (opt.versionSet) SimSetFirmwareVersion(opt.version);
  if (opt.languageSet) SimSetOsdLanguage(opt.language);
  SimSetState(opt.mainState, opt.subState);
  if (!opt.playing.empty()) SimSetPlaying(opt.playing.c_str(), (byte)opt.playMode);
  word mjd;
  byte h, mi, s;
  TAP_GetTime(&mjd, &h, &mi, &s);
  for (size_t i = 0; i < opt.recordings.size(); i++) {
    const RecordingOption &r = opt.recordings[i];
    int64_t startMin = r.hour < 0 ? (int64_t)mjd * 1440 + h * 60 + mi : (int64_t)mjd * 1440 + r.hour * 60 + r.minute;
    int64_t endMin = startMin + r.duration;
    auto tf = [](int64_t m) { return (dword)(m / 1440) << 16 | (dword)(m % 1440 / 60) << 8 | (dword)(m % 60); };
    SimSetRecording((int)i, r.path.c_str(), tf(startMin), tf(endMin));
  }
  for (const TimerOption &t : opt.timers) {
    TYPE_TimerInfo rec;
    memset(&rec, 0, sizeof rec);
    dword start = (dword)TAP_MakeMjd((word)t.year, (byte)t.month, (byte)t.day) << 16 | (dword)t.hour << 8 |
                  (dword)t.minute;
    PutWordAt(rec.bytes, TIMER_START, start);
    rec.bytes[TIMER_DURATION] = (byte)t.duration;
    rec.bytes[TIMER_DURATION + 1] = (byte)(t.duration >> 8);
    rec.bytes[TIMER_ISREC] = 1;
    memcpy(rec.bytes + TIMER_FILENAME, t.name.data(), t.name.size());
    int r = TAP_Timer_Add(&rec);
    if (r != 0) Fail("the firmware refused --timer " + TfText(start) + " (error " + std::to_string(r) + ")");
  }
  if (opt.paddingSet) SimSetTimerPadding((byte)opt.prePad, (byte)opt.postPad);
  for (const TimerOption &t : opt.autoDecrypt) {
    byte *ad = SimFwAutoDecBlock();
    int64_t startMin = (int64_t)TAP_MakeMjd((word)t.year, (byte)t.month, (byte)t.day) * 1440 + t.hour * 60 + t.minute;
    int64_t endMin = startMin + t.duration;
    auto tf = [](int64_t m) { return (dword)(m / 1440) << 16 | (dword)(m % 1440 / 60) << 8 | (dword)(m % 60); };
    PutWordAt(ad, FW_AUTODEC_START, tf(startMin));
    PutWordAt(ad, FW_AUTODEC_END, tf(endMin));
    PutWordAt(ad, FW_AUTODEC_CONTROL, (dword)t.duration);
  }
  for (const std::string &f : opt.faults)
    if (!SimSetFault(f.c_str()))
      Fail("bad value '" + f + "' for --fault (NAME:N or NAME:N+, NAME as --help lists)");
}

void LoadScript() {
  if (opt.script.empty()) {
    interactive = isatty(0);
    return;
  }
  std::ifstream in(opt.script);
  if (!in) Fail("cannot read the script " + opt.script);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string err;
  if (!ParseScript(ss.str(), script, err)) Fail(opt.script + ": " + err);
}

typedef int (*InitFn)(void *);
typedef int (*MainFn)(void);

}  // namespace

int main(int argc, char **argv) {
  opt = ParseOptions(argc, argv);
  LoadScript();
  if (access(opt.plugin.c_str(), R_OK) != 0) Fail("cannot load " + opt.plugin + ": " + strerror(errno));
  PrepareRoot();
  pluginLogStart = RunLogSize(root);
  // The plug-in runs with the box root as its working folder (the box's "/"),
  // so that even a relative path it opens stays inside.
  std::string pluginPath = Absolute(opt.plugin);
  if (!opt.report.empty()) opt.report = Absolute(opt.report);
  if (chdir(root.c_str()) != 0) Fail("cannot enter the box root " + root + ": " + strerror(errno));
  ApplyOptions();
  if (opt.speed > 0) SimSetClockSpeed(opt.speed);
  if (!StartConsole()) Fail("cannot make the console capture " + root + "/dev/pts/0: " + strerror(errno));

  void *lib = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) Fail(std::string("cannot load ") + opt.plugin + ": " + dlerror());
  InitFn init = (InitFn)dlsym(lib, "__TAP_Init_");
  if (!init) Fail("cannot load " + opt.plugin + ": it has no __TAP_Init_");
  if (const dword *id = (const dword *)dlsym(lib, "TAP_ID")) {
    tapId = *id;
    tapIdKnown = true;
  }
  void *record[8] = {};
  init(record);
  MainFn tapMain = (MainFn)record[0];
  SimEventHandler handler = (SimEventHandler)record[1];
  if (!tapMain || !handler) Fail("cannot load " + opt.plugin + ": __TAP_Init_ gave no TAP_Main or TAP_EventHandler");

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  SimSetFirmwareThread();
  if (opt.maxSeconds > 0) std::thread(Watchdog).detach();
  SimSetEventHandler(handler);
  SimSetRoundHook(Housekeeping);

  mainResult = tapMain();
  mainReturned = true;
  if (SimExitCalled()) Finish("exit", EXIT_DONE);
  if (mainResult == 0) Finish("unloaded", EXIT_DONE);

  const double tickSeconds = opt.speed > 0 ? 0.01 / opt.speed : 0;
  while (true) {
    Housekeeping();
    if (SimExitCalled()) break;
    SimDeliverPending();
    if (SimExitCalled()) break;
    double start = MonoNow();
    dword t0 = TAP_GetTick();
    SimSendEvent(EVT_IDLE, 0, 0);
    idleEvents++;
    if (SimExitCalled()) break;
    if (opt.speed == 0) {
      SimAdvanceTicks(1);
      sched_yield();  // the plug-in's worker threads run meanwhile
      continue;
    }
    double elapsed = MonoNow() - start;
    double wait = MIN_IDLE_PERIOD_US / 1e6 - elapsed;
    if (TAP_GetTick() == t0 && tickSeconds - elapsed > wait) wait = tickSeconds - elapsed;
    if (nextAction < script.size()) {
      double untilAction = (script[nextAction].time - SimSeconds()) / opt.speed;
      if (untilAction < wait) wait = untilAction;
    }
    if (wait > MAX_IDLE_SLEEP_US / 1e6) wait = MAX_IDLE_SLEEP_US / 1e6;
    if (wait > 0) usleep((useconds_t)(wait * 1e6));
  }
  Finish("exit", EXIT_DONE);
}
