// The host side of the simulator: the box root with its folder skeleton, the
// reset of every platform area, fault injection by name and call count, and
// the two logs (stubs called, misuse by the plug-in).
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/boxfile.h"
#include "platform/boxpath.h"
#include "sim/host.h"
#include "sim/sim_internal.h"

namespace {

std::mutex rootMutex;
std::string boxRoot;
// SimBoxRoot hands out a pointer; it must stay valid while other threads map paths.
// The plug-in's host-path buffers have room for a root of this size.
char rootText[BOX_ROOT_SIZE];

struct Fault {
  unsigned at = 0;      // fails the at-th call (1-based)
  bool sticky = false;  // and every later one
  unsigned calls = 0;
};
std::mutex faultMutex;
std::map<std::string, Fault> faults;
// Calls of every faultable operation since the last reset, faulted or not.
std::map<std::string, unsigned> faultCalls;

// The names --fault accepts: the TAP calls, then the plug-in's host file calls
// (platform/boxfile.h).
const char *const kFaultNames[] = {
    "fopen",      "fread",        "fwrite",      "fseek",       "create",    "delete",
    "changedir",  "findfirst",    "memalloc",    "timer_add",   "osd_create",
    BOX_FAULT_OPEN, BOX_FAULT_READ, BOX_FAULT_WRITE, BOX_FAULT_RENAME, BOX_FAULT_LINK,
    BOX_FAULT_UNLINK, BOX_FAULT_STAT, BOX_FAULT_MKDIR, BOX_FAULT_READDIR, BOX_FAULT_SYSTEM};

std::mutex logMutex;
std::set<const void *> unimpSites;
FILE *logStream = nullptr;

void MakeDirs(const std::string &path) {
  std::string cur;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i + 1);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    if (!cur.empty()) mkdir(cur.c_str(), 0777);
    i = j;
  }
}

}  // namespace

namespace sim {

std::atomic<unsigned> logMask{0};
std::atomic<unsigned> guestErrors{0};

const std::string &Root() { return boxRoot; }

std::string HostPath(const std::string &boxPath) { return boxRoot + boxPath; }

bool FaultHit(const char *name) {
  std::lock_guard<std::mutex> lock(faultMutex);
  faultCalls[name]++;
  auto it = faults.find(name);
  if (it == faults.end()) return false;
  Fault &f = it->second;
  f.calls++;
  return f.calls == f.at || (f.sticky && f.calls > f.at);
}

void ResetFaults() {
  std::lock_guard<std::mutex> lock(faultMutex);
  faults.clear();
  faultCalls.clear();
}

void Unimp(const void *site, const char *fmt, ...) {
  if (!(logMask & LOG_UNIMP)) return;
  std::lock_guard<std::mutex> lock(logMutex);
  if (!unimpSites.insert(site).second) return;
  FILE *out = logStream ? logStream : stderr;
  fputs("boxsim: unimp: ", out);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(out, fmt, ap);
  va_end(ap);
  fputc('\n', out);
  fflush(out);
}

void Guest(const char *fmt, ...) {
  guestErrors++;
  if (!(logMask & LOG_GUEST)) return;
  std::lock_guard<std::mutex> lock(logMutex);
  FILE *out = logStream ? logStream : stderr;
  fputs("boxsim: guest error: ", out);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(out, fmt, ap);
  va_end(ap);
  fputc('\n', out);
  fflush(out);
}

}  // namespace sim

extern "C" const char *SimBoxRoot(void) { return boxRoot.empty() ? nullptr : rootText; }

namespace {
thread_local int firmwareHostCalls = 0;
}
sim::FirmwareHostCalls::FirmwareHostCalls() { firmwareHostCalls++; }
sim::FirmwareHostCalls::~FirmwareHostCalls() { firmwareHostCalls--; }

extern "C" int SimHostFault(const char *name) {
  return name && firmwareHostCalls == 0 && sim::FaultHit(name);
}

std::vector<std::string> SimFaultNames(void) {
  return std::vector<std::string>(std::begin(kFaultNames), std::end(kFaultNames));
}

std::vector<std::pair<std::string, unsigned>> SimFaultCalls(void) {
  std::lock_guard<std::mutex> lock(faultMutex);
  std::vector<std::pair<std::string, unsigned>> out;
  for (const char *n : kFaultNames) {
    auto it = faultCalls.find(n);
    out.emplace_back(n, it == faultCalls.end() ? 0u : it->second);
  }
  return out;
}

int SimSetBoxRoot(const char *hostDir) {
  if (!hostDir || !*hostDir) return 0;
  std::string r = hostDir;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r.size() >= sizeof rootText) return 0;
  {
    std::lock_guard<std::mutex> lock(rootMutex);
    boxRoot = r;
    memcpy(rootText, r.c_str(), r.size() + 1);
  }
  for (const char *d : {"/mnt/hd/DataFiles", "/mnt/hd/ProgramFiles/Settings", "/mnt/hd/tmp", "/bin",
                        "/dev/pts", "/proc"})
    MakeDirs(r + d);
  struct stat st;
  if (stat(r.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  sim::ResetDisk();
  SimWriteUptime();
  return 1;
}

namespace {
std::vector<void (*)()> &ResetHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
}  // namespace

void sim::AddFirmwareReset(void (*hook)()) { ResetHooks().push_back(hook); }

void SimResetHost(void) {
  sim::ResetFaults();
  sim::ResetClock();
  sim::ResetSystem();
  sim::ResetRecPlay();
  sim::ResetTimers();
  sim::ResetEvents();
  sim::ResetText();
  sim::ResetOsd();
  sim::ResetTapTable();
  sim::ResetDisk();
  sim::guestErrors = 0;
  for (auto h : ResetHooks()) h();
  sim::SyncFirmware();
  if (!boxRoot.empty()) SimWriteUptime();
}

int SimSetFault(const char *spec) {
  // "NAME:N" fails the N-th call, "NAME:N+" that one and every later one.
  if (!spec) return 0;
  const char *colon = strchr(spec, ':');
  if (!colon || colon == spec) return 0;
  // strtoul would take "-1" as the largest count; only digits are a count.
  if (colon[1] < '0' || colon[1] > '9') return 0;
  char *end = nullptr;
  errno = 0;
  unsigned long long n = strtoull(colon + 1, &end, 10);
  if (errno || n == 0 || n > 0xFFFFFFFFull) return 0;
  bool sticky = false;
  if (*end == '+') {
    sticky = true;
    end++;
  }
  if (*end) return 0;
  const std::string name(spec, (size_t)(colon - spec));
  if (std::find(std::begin(kFaultNames), std::end(kFaultNames), name) == std::end(kFaultNames))
    return 0;
  Fault f;
  f.at = (unsigned)n;
  f.sticky = sticky;
  std::lock_guard<std::mutex> lock(faultMutex);
  faults[name] = f;
  return 1;
}

void SimClearFaults(void) { sim::ResetFaults(); }

void SimSetLogMask(unsigned mask) { sim::logMask = mask; }

void SimSetLogStream(FILE *stream) {
  std::lock_guard<std::mutex> lock(logMutex);
  logStream = stream;
}

unsigned SimGuestErrorCount(void) { return sim::guestErrors; }

void *SimLowAlloc(size_t size) { return sim::LowAlloc(size); }
void SimLowFree(void *p) { sim::LowFree(p); }
