// Ticks, the local clock and the MJD conversions of the simulated firmware,
// checked against an independent calendar (itself checked against the C
// library's gmtime in the time tests; a 32-bit time_t cannot reach 1900).
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sim/host.h"
#include "tests/support/calendar.h"
#include "tests/support/boxhost.h"

namespace {

class ClockTest : public BoxHostTest {};

TEST_F(ClockTest, ExtractMjdAgreesWithGmtime) {
  // MJD 40587 is 1970-01-01; sweep over leap years, century rules and the
  // end of the 16-bit MJD range.
  for (int mjd = 15020; mjd <= 0xFFFF; mjd += 97) {
    CivilDate c = CivilFromDays(mjd - 40587);
    word y = 0;
    byte m = 0, d = 0, wd = 0xFF;
    TAP_ExtractMjd((word)mjd, &y, &m, &d, &wd);
    ASSERT_EQ(y, c.year) << mjd;
    ASSERT_EQ(m, c.month) << mjd;
    ASSERT_EQ(d, c.day) << mjd;
    ASSERT_EQ(wd, c.weekDay) << mjd << ": weekday 0 is Monday";
    ASSERT_EQ(TAP_MakeMjd(y, m, d), mjd);
  }
}

TEST_F(ClockTest, KnownDates) {
  struct Case {
    word year;
    byte month, day;
    word mjd;
    byte weekDay;
  };
  static const Case kCases[] = {
      {1858, 11, 17, 0, 2},     // MJD epoch, a Wednesday
      {2000, 2, 29, 51603, 1},  // leap day of a century leap year, Tuesday
      {2004, 12, 30, 53369, 3},
      {2018, 1, 27, 58145, 5},  // Saturday
      {2026, 12, 21, 61395, 0},  // Monday
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mjd);
    EXPECT_EQ(TAP_MakeMjd(c.year, c.month, c.day), c.mjd);
    word y;
    byte m, d, wd;
    TAP_ExtractMjd(c.mjd, &y, &m, &d, &wd);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
    EXPECT_EQ(wd, c.weekDay);
  }
  TAP_ExtractMjd(58145, nullptr, nullptr, nullptr, nullptr);  // outputs are optional
}

TEST_F(ClockTest, LocalTimeFollowsTheTicks) {
  SimSetTick(5000);
  SimSetLocalTime(2026, 12, 31, 23, 59, 30);
  word mjd;
  byte h, mi, s;
  ASSERT_EQ(TAP_GetTime(&mjd, &h, &mi, &s), 1);
  EXPECT_EQ(mjd, TAP_MakeMjd(2026, 12, 31));
  EXPECT_EQ(h, 23);
  EXPECT_EQ(mi, 59);
  EXPECT_EQ(s, 30);
  SimAdvanceTicks(3050);  // 30.5 s: over midnight into a new year
  TAP_GetTime(&mjd, &h, &mi, &s);
  EXPECT_EQ(mjd, TAP_MakeMjd(2027, 1, 1));
  EXPECT_EQ(h * 3600 + mi * 60 + s, 0);
  EXPECT_EQ(TAP_GetTick(), 8050u);
  // TAP_Delay moves the stopped clock by exactly its ticks.
  TAP_Delay(100);
  EXPECT_EQ(TAP_GetTick(), 8150u);
  TAP_GetTime(&mjd, &h, &mi, &s);
  EXPECT_EQ(s, 1);
}

TEST_F(ClockTest, RunningClockAdvancesAndKeepsTheTick) {
  SimSetTick(1234);
  SimSetClockSpeed(1000.0);
  dword a = TAP_GetTick();
  EXPECT_GE(a, 1234u);
  TAP_Delay(200);  // 2 simulated seconds are 2 real milliseconds
  dword b = TAP_GetTick();
  EXPECT_GE(b - a, 200u);
  SimSetClockSpeed(0);
  dword c = TAP_GetTick();
  EXPECT_GE(c, b);
  EXPECT_EQ(TAP_GetTick(), c);  // stopped again
}

// On a stepped clock the firmware's thread moves time with TAP_Delay; another
// thread's TAP_Delay waits until the firmware has moved it that far.
TEST_F(ClockTest, WorkerDelayOnASteppedClockWaitsForTheFirmware) {
  SimSetFirmwareThread();
  SimSetTick(100);
  std::atomic<bool> done{false};
  std::atomic<dword> woke{0};
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    TAP_Delay(50);
    woke = TAP_GetTick();
    done = true;
  });
  // The worker's wait does not move the clock. Only within the first tenth of
  // a second, after which a silent firmware counts as blocked; a loaded
  // machine can take longer than that for these few sleeps.
  for (int i = 0; i < 20 && !done; i++) usleep(1000);
  const dword tick = TAP_GetTick();
  const bool beforeFallback = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(90);
  if (beforeFallback) {
    EXPECT_FALSE(done);
    EXPECT_EQ(tick, 100u);
  }
  // The firmware's own delays do, and release the worker once far enough.
  for (int i = 0; i < 2000 && !done; i++) {
    TAP_Delay(1);
    usleep(100);
  }
  worker.join();
  EXPECT_GE(woke.load(), 150u);
  EXPECT_LE(woke.load(), TAP_GetTick());
}

// A firmware thread that waits for the worker (and makes no rounds) does not
// hold the worker's delay for ever: time passes at a tick per 0.1 s.
TEST_F(ClockTest, WorkerDelayGoesOnWhenTheFirmwareIsBlocked) {
  SimSetFirmwareThread();
  SimSetTick(500);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    TAP_Delay(3);
    done = true;
  });
  for (int i = 0; i < 3000 && !done; i++) usleep(1000);  // blocked, as on a join
  EXPECT_TRUE(done);
  worker.join();
  EXPECT_EQ(TAP_GetTick(), 503u);
}

TEST_F(ClockTest, UptimeFileFollowsTheClock) {
  SimSetUptime(4321);
  SimAdvanceTicks(100);
  ASSERT_EQ(SimWriteUptime(), 1);
  EXPECT_EQ(box.ReadFile("/proc/uptime"), "44.21 44.21\n");
  EXPECT_EQ(SimUptime(), 4421u);
}

}  // namespace
