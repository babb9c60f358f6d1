// boxsim: the simulated receiver. Prepares a box root, loads a plug-in (.tap)
// with dlopen, enters it as the firmware does (__TAP_Init_, TAP_Main) and then
// delivers idle events, script actions and terminal commands on one thread
// until the plug-in calls TAP_Exit. At the end it tells what the plug-in left
// in the firmware (timers, auto-decrypt plan, shutdown request, keys).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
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
#include "sim/boxsim_options.h"
#include "sim/boxsim_report.h"
#include "sim/boxsim_shm.h"
#include "sim/fw_host.h"
#include "sim/host.h"
#include "sim/runlog.h"
#include "sim/script.h"
#include "sim/sim_internal.h"

namespace {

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

// Idle events: at most one per simulated tick and one per MIN_IDLE_PERIOD_US of
// real time, so that a plug-in polling a worker thread leaves the CPU to it.
constexpr long MIN_IDLE_PERIOD_US = 500;
constexpr long MAX_IDLE_SLEEP_US = 10000;

void StopConsole();

}  // namespace

[[noreturn]] void BoxsimFail(const std::string &msg) {
  StopConsole();
  BoxsimEndChildren();
  fprintf(stderr, "boxsim: %s\n", msg.c_str());
  exit(EXIT_USAGE);
}

namespace {

// ---------------------------------------------------------------- run state

Options opt;
std::string root;
std::vector<ScriptAction> script;
size_t nextAction = 0;
bool readingTerminal = false;
bool interactive = false;
std::string stdinBuffer;
std::atomic<bool> interrupted{false};
RunRecord run;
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

// Ends the run from wherever it is, possibly deep inside the plug-in's stack
// while its worker threads still run: nothing is torn down under them.
[[noreturn]] void Finish(const std::string &end, int status) {
  SimSetRoundHook(nullptr);
  // The plug-in's tools end with the run, not after it.
  BoxsimEndChildren();
  StopConsole();
  StopShots();
  WriteReport(end, status, run,
              ReportSetup{opt.plugin, root, opt.report, pluginLogStart, consoleMessages.load()});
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
      size_t at = run.keys.size();
      run.keys.push_back(KeyRecord{now, a.a, 0, nested});
      dword r = SimSendEvent(EVT_KEY, a.a, 0);
      run.keys[at].result = r;
      break;
    }
    case ScriptKind::Stop: {
      size_t at = run.stops.size();
      run.stops.push_back(StopRecord{now, a.a, 0});
      dword r = SimSendEvent(EVT_STOP, a.a, 0);
      run.stops[at].result = r;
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
      rec[TAPCOM_W_TO] = a.hasTo ? a.b : run.tapId;
      rec[TAPCOM_W_STATUS] = TAPCOM_STATUS_SENT;
      rec[TAPCOM_W_SERVICE] = a.a;
      size_t at = run.tapcoms.size();
      run.tapcoms.push_back(TapcomRecord{now, a.a, rec[TAPCOM_W_TO], a.c, 0, 0, nested});
      SimSendEvent(EVT_TAPCOM, WordFromPtr(rec), 0);
      // The receiver must be done with the record within the event.
      run.tapcoms[at].status = rec[TAPCOM_W_STATUS];
      run.tapcoms[at].returned = rec[TAPCOM_W_RETURN];
      SimLowFree(rec);
      break;
    }
    case ScriptKind::State: SimSetState(a.a, a.b); break;
    case ScriptKind::Screenshot: {
      std::string dir = root + "/screenshots";
      mkdir(dir.c_str(), 0777);
      std::string path = dir + "/" + a.file;
      QueueShot(path, SimScreen());
      run.screenshots.push_back(path);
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
    if (!mkdtemp(tmpl)) BoxsimFail(std::string("cannot make a box root in /tmp: ") + strerror(errno));
    root = tmpl;
  } else {
    root = Absolute(opt.root);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // The plug-in's host-path buffers hold the root and any box path behind it.
    static_assert(BOX_ROOT_SIZE - 1 == 1535, "the help text names the longest box root");
    if (root.size() >= BOX_ROOT_SIZE)
      BoxsimFail("the box root " + root + " is longer than " + std::to_string(BOX_ROOT_SIZE - 1) + " bytes");
    if (!MakeDirs(root)) BoxsimFail("cannot create the box root " + root + ": " + strerror(errno));
  }
  if (!opt.disk.empty()) {
    std::string disk = Absolute(opt.disk);
    struct stat st;
    if (stat(disk.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) BoxsimFail("--disk " + opt.disk + " is not a folder");
    if (!MakeDirs(root + "/mnt")) BoxsimFail("cannot create " + root + "/mnt");
    std::string hd = root + "/mnt/hd";
    if (lstat(hd.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        unlink(hd.c_str());
      } else if (!S_ISDIR(st.st_mode) || rmdir(hd.c_str()) != 0) {
        BoxsimFail(hd + " already exists and is not empty: choose another --root for --disk");
      }
    }
    if (symlink(disk.c_str(), hd.c_str()) != 0) BoxsimFail("cannot link " + hd + " to " + disk + ": " + strerror(errno));
  } else {
    // A root once used with --disk still links to that disk: never work on it unasked.
    struct stat st;
    std::string hd = root + "/mnt/hd";
    char target[4096];
    ssize_t n;
    if (lstat(hd.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && (n = readlink(hd.c_str(), target, sizeof target - 1)) > 0) {
      target[n] = '\0';
      BoxsimFail(hd + " links to " + target + " (an earlier --disk run): give --disk again or another --root");
    }
  }
  if (!SimSetBoxRoot(root.c_str())) BoxsimFail("cannot use " + root + " as the box root");
  SimResetHost();
  std::string bb = HostBusybox();
  struct stat st;
  if (!opt.disk.empty() && lstat((root + "/bin/find").c_str(), &st) != 0) {
    if (bb.empty()) BoxsimFail("--disk needs the PC's busybox (install busybox)");
    if (symlink(bb.c_str(), (root + "/bin/find").c_str()) != 0) BoxsimFail("cannot link " + root + "/bin/find");
  }
  std::string diskBusybox = root + "/mnt/hd/ProgramFiles/busybox";
  if (opt.busybox && lstat(diskBusybox.c_str(), &st) != 0) {
    if (bb.empty()) BoxsimFail("--busybox: the PC has no busybox (install busybox)");
    if (symlink(bb.c_str(), diskBusybox.c_str()) != 0) BoxsimFail("cannot link " + diskBusybox);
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
    if (r != 0) BoxsimFail("the firmware refused --timer " + TfText(start) + " (error " + std::to_string(r) + ")");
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
      BoxsimFail("bad value '" + f + "' for --fault (NAME:N or NAME:N+, NAME as --help lists)");
}

void LoadScript() {
  if (opt.script.empty()) {
    interactive = isatty(0);
    return;
  }
  std::ifstream in(opt.script);
  if (!in) BoxsimFail("cannot read the script " + opt.script);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string err;
  if (!ParseScript(ss.str(), script, err)) BoxsimFail(opt.script + ": " + err);
}

typedef int (*InitFn)(void *);
typedef int (*MainFn)(void);

}  // namespace

int main(int argc, char **argv) {
  opt = ParseOptions(argc, argv);
  LoadScript();
  if (access(opt.plugin.c_str(), R_OK) != 0) BoxsimFail("cannot load " + opt.plugin + ": " + strerror(errno));
  PrepareRoot();
  pluginLogStart = RunLogSize(root);
  // The plug-in runs with the box root as its working folder (the box's "/"),
  // so that even a relative path it opens stays inside.
  std::string pluginPath = Absolute(opt.plugin);
  if (!opt.report.empty()) opt.report = Absolute(opt.report);
  if (chdir(root.c_str()) != 0) BoxsimFail("cannot enter the box root " + root + ": " + strerror(errno));
  ApplyOptions();
  if (opt.speed > 0) SimSetClockSpeed(opt.speed);
  if (!StartConsole()) BoxsimFail("cannot make the console capture " + root + "/dev/pts/0: " + strerror(errno));

  void *lib = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) BoxsimFail(std::string("cannot load ") + opt.plugin + ": " + dlerror());
  InitFn init = (InitFn)dlsym(lib, "__TAP_Init_");
  if (!init) BoxsimFail("cannot load " + opt.plugin + ": it has no __TAP_Init_");
  if (const dword *id = (const dword *)dlsym(lib, "TAP_ID")) {
    run.tapId = *id;
    run.tapIdKnown = true;
  }
  void *record[8] = {};
  init(record);
  MainFn tapMain = (MainFn)record[0];
  SimEventHandler handler = (SimEventHandler)record[1];
  if (!tapMain || !handler) BoxsimFail("cannot load " + opt.plugin + ": __TAP_Init_ gave no TAP_Main or TAP_EventHandler");

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  SimSetFirmwareThread();
  if (opt.maxSeconds > 0) std::thread(Watchdog).detach();
  SimSetEventHandler(handler);
  SimSetRoundHook(Housekeeping);

  run.mainResult = tapMain();
  run.mainReturned = true;
  if (SimExitCalled()) Finish("exit", EXIT_DONE);
  if (run.mainResult == 0) Finish("unloaded", EXIT_DONE);

  const double tickSeconds = opt.speed > 0 ? 0.01 / opt.speed : 0;
  while (true) {
    Housekeeping();
    if (SimExitCalled()) break;
    SimDeliverPending();
    if (SimExitCalled()) break;
    double start = MonoNow();
    dword t0 = TAP_GetTick();
    SimSendEvent(EVT_IDLE, 0, 0);
    run.idleEvents++;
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
