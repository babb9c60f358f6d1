// The simulated clock: ticks of 1/100 s, the local date and time that follows
// them, MJD conversions (weekday 0 = Monday) and TAP_Delay. The ticks either
// stand still until the host moves them (tests, boxsim --fast) or follow the
// PC's monotonic clock times a speed factor.
#include <pthread.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/boxpath.h"
#include "sim/host.h"
#include "sim/sim_internal.h"

namespace {

std::atomic<dword> manualTick{0};
std::atomic<bool> realtime{false};
// Set while no other thread runs (start-up, tests); atomic so that a late
// change cannot tear a worker's reading.
std::atomic<double> speed{1.0};
std::atomic<double> monoStart{0};  // seconds
std::atomic<int64_t> realOffset{0};  // ticks added to the scaled monotonic clock

std::mutex timeMutex;
int64_t localBase = 0;  // local seconds at baseTick
dword baseTick = 0;
std::atomic<dword> uptimeAtZero{0};
std::atomic<bool> firmwareThreadSet{false};
constexpr double STALL_SECONDS = 0.1;
pthread_t firmwareThread;

bool OnAnotherThread() { return firmwareThreadSet && !pthread_equal(pthread_self(), firmwareThread); }

double MonoSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

dword RealTicks() { return (dword)((int64_t)((MonoSeconds() - monoStart) * speed * 100.0) + realOffset.load()); }

int64_t PcLocalNow() {
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  return (int64_t)timegm(&lt);
}

// Days since 1970-01-01 from a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = (unsigned)(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (int64_t)doe - 719468;
}

void CivilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = (unsigned)(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = (int64_t)yoe + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

constexpr int64_t MJD_UNIX_EPOCH = 40587;  // MJD of 1970-01-01

}  // namespace

namespace sim {

std::atomic<int> tzMinutes{0};
std::atomic<bool> dstInEffect{false};

void ResetClock() {
  firmwareThreadSet = false;
  realtime = false;
  manualTick = 0;
  realOffset = 0;
  std::lock_guard<std::mutex> lock(timeMutex);
  localBase = PcLocalNow();
  baseTick = 0;
  uptimeAtZero = 0;
  tzMinutes = 0;
  dstInEffect = false;
}

int64_t LocalSecondsNow() {
  dword now = TAP_GetTick();
  std::lock_guard<std::mutex> lock(timeMutex);
  return localBase + (int64_t)(dword)(now - baseTick) / 100;
}

void SystemProcPause() {
  if (realtime) {
    usleep(1000);
  } else {
    manualTick += 1;
  }
}

}  // namespace sim

void SimSetClockSpeed(double factor) {
  dword now = TAP_GetTick();
  if (factor <= 0) {
    realtime = false;
    manualTick = now;
    return;
  }
  speed = factor;
  monoStart = MonoSeconds();
  realOffset = now;
  realtime = true;
}

void SimSetTick(dword tick) {
  if (realtime) {
    realOffset += (int64_t)tick - (int64_t)TAP_GetTick();
  } else {
    manualTick = tick;
  }
}

void SimAdvanceTicks(dword ticks) {
  if (realtime) {
    realOffset += ticks;
  } else {
    manualTick += ticks;
  }
}

void SimSetLocalTime(int year, int month, int day, int hour, int minute, int second) {
  dword now = TAP_GetTick();
  std::lock_guard<std::mutex> lock(timeMutex);
  localBase = DaysFromCivil(year, (unsigned)month, (unsigned)day) * 86400 + hour * 3600 + minute * 60 + second;
  baseTick = now;
}

int64_t SimLocalSeconds(void) { return sim::LocalSecondsNow(); }

void SimSetTimeZone(int minutesEastOfUtc) {
  sim::tzMinutes = minutesEastOfUtc;
  sim::SyncFirmware();
}
void SimSetDaylightSaving(bool inEffect) {
  sim::dstInEffect = inEffect;
  sim::SyncFirmware();
}
bool SimDaylightSaving(void) { return sim::dstInEffect; }
int SimTimeZone(void) { return sim::tzMinutes; }

void SimSetFirmwareThread(void) {
  firmwareThread = pthread_self();
  firmwareThreadSet = true;
}

void SimSetUptime(dword hundredths) {
  uptimeAtZero = hundredths;
  SimWriteUptime();
}

dword SimUptime(void) { return uptimeAtZero + TAP_GetTick(); }

// R/proc/uptime in the kernel's format: uptime and idle time in seconds.
int SimWriteUptime(void) {
  if (sim::Root().empty()) return 0;
  std::string path = sim::HostPath("/proc/uptime");
  FILE *f = fopen(path.c_str(), "w");
  if (!f) return 0;
  dword up = SimUptime();
  fprintf(f, "%u.%02u %u.%02u\n", up / 100, up % 100, up / 100, up % 100);
  fclose(f);
  return 1;
}

extern "C" {

dword TAP_GetTick(void) { return realtime ? RealTicks() : manualTick.load(); }

void TAP_Delay(dword ticks) {
  if (!realtime && OnAnotherThread()) {
    // A worker waits for the firmware's rounds to move the clock. When the
    // firmware's thread is blocked (waiting for this very worker, say), time
    // still passes: after STALL_SECONDS without a tick the worker moves the
    // clock by one itself.
    const dword target = manualTick + ticks;
    dword seen = manualTick;
    double since = MonoSeconds();
    while (!realtime && (int32_t)(manualTick.load() - target) < 0) {
      usleep(100);
      dword now = manualTick;
      if (now != seen) {
        seen = now;
        since = MonoSeconds();
      } else if (MonoSeconds() - since >= STALL_SECONDS) {
        manualTick.compare_exchange_strong(seen, seen + 1);
        seen = manualTick;
        since = MonoSeconds();
      }
    }
    return;
  }
  if (!realtime) {
    manualTick += ticks;
    return;
  }
  double seconds = ticks / (100.0 * speed);
  if (seconds > 0) usleep((useconds_t)(seconds * 1e6));
}

int TAP_GetTime(word *mjd, byte *hour, byte *min, byte *sec) {
  int64_t t = sim::LocalSecondsNow();
  int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  int64_t rest = t - days * 86400;
  if (mjd) *mjd = (word)(days + MJD_UNIX_EPOCH);
  if (hour) *hour = (byte)(rest / 3600);
  if (min) *min = (byte)(rest / 60 % 60);
  if (sec) *sec = (byte)(rest % 60);
  return 1;
}

void TAP_ExtractMjd(word mjd, word *year, byte *month, byte *day, byte *weekDay) {
  int64_t y;
  unsigned m, d;
  CivilFromDays((int64_t)mjd - MJD_UNIX_EPOCH, y, m, d);
  if (year) *year = (word)y;
  if (month) *month = (byte)m;
  if (day) *day = (byte)d;
  // MJD 0 (17 November 1858) was a Wednesday.
  if (weekDay) *weekDay = (byte)((mjd + 2) % 7);
}

word TAP_MakeMjd(word year, byte month, byte day) {
  return (word)(DaysFromCivil(year, month, day) + MJD_UNIX_EPOCH);
}

}  // extern "C"
