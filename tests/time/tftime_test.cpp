// TF time arithmetic and conversions, checked against an independent calendar
// (itself checked against the C library's timegm/gmtime) over the years
// 2000-2037 and against the examples the behaviour is defined by. The 16-bit day number of a TF time ends on
// 22 April 2038 (MJD 65535), so later dates cannot be written as TF times.
#include <gtest/gtest.h>
#include <time.h>

#include "lib/time/time.h"
#include "tests/support/calendar.h"
#include "tests/support/boxhost.h"

namespace {

constexpr int kLastYear = 2037;  // the last whole year a TF time can hold

class TFTimeTest : public BoxHostTest {};

// ---- The reference calendar

// The test's own calendar agrees with the C library wherever the PC's time_t
// reaches, so the other tests may use it where a 32-bit time_t does not.
TEST_F(TFTimeTest, ReferenceCalendarAgreesWithTheCLibrary) {
  // A signed 32-bit time_t covers only December 1901 to January 2038, so the narrow range keeps to
  // the whole years 1902 to 2037.
  const bool wide = sizeof(time_t) >= 8;
  const int64_t first = wide ? DaysFromCivil(1600, 1, 1) : DaysFromCivil(1902, 1, 1);
  const int64_t last = wide ? DaysFromCivil(2400, 12, 31) : DaysFromCivil(2037, 12, 31);
  // 13 leaves remainder 6 when divided by 7, so each sample falls one weekday earlier than the
  // last and seven samples cover the whole week.
  for (int64_t days = first; days <= last; days += 13) {
    SCOPED_TRACE(days);
    time_t t = (time_t)(days * 86400 + 45296);  // 12:34:56
    struct tm g;
    ASSERT_NE(gmtime_r(&t, &g), nullptr);
    CivilDate c = CivilFromDays(days);
    ASSERT_EQ(c.year, g.tm_year + 1900);
    ASSERT_EQ(c.month, g.tm_mon + 1);
    ASSERT_EQ(c.day, g.tm_mday);
    // The C library counts weekdays from Sunday = 0, the test calendar from Monday = 0: Sunday
    // gives (0 + 6) % 7 = 6, Monday (1 + 6) % 7 = 0.
    ASSERT_EQ(c.weekDay, (g.tm_wday + 6) % 7);
    ASSERT_EQ(Utc((int)c.year, c.month, c.day, 12, 34, 56), (int64_t)timegm(&g));
    // Day 0 of Unix time is MJD 40587, so adding that turns a Unix day number into a TF day. The
    // 56 seconds have no place in a TF time and drop out.
    ASSERT_EQ(TFOf((int64_t)t), TFMake((word)(days + 40587), 12, 34));
  }
  // Before 1970 a day still begins at midnight.
  EXPECT_EQ(TFOf(-1), TFMake(40586, 23, 59));
  // Exactly one day back must land on midnight of day 40586 and not slip to 40585. One second back
  // needs rounding down as well, since division that truncates toward zero would put it on day
  // 40587.
  EXPECT_EQ(TFOf(-86400), TFMake(40586, 0, 0));
}

// ---- Unix time conversions

TEST_F(TFTimeTest, UnixConversionsMatchTheCalendarEveryYear) {
  struct Day {
    int month, day, hour, minute;
  };
  static const Day kDays[] = {{1, 1, 0, 0}, {2, 28, 23, 59}, {3, 1, 0, 1}, {6, 30, 12, 30},
                              {12, 31, 23, 59}};
  for (int y = 2000; y <= kLastYear; y++) {
    for (const Day &d : kDays) {
      SCOPED_TRACE(testing::Message() << y << "-" << d.month << "-" << d.day);
      // The latest value, 31 December 2037 23:59, is 2145916740 and still below 2^31, so the casts
      // to dword below lose nothing.
      int64_t unix = Utc(y, d.month, d.day, d.hour, d.minute);
      dword tf = TFOf(unix);
      EXPECT_EQ(TFDate(tf), TAP_MakeMjd((word)y, (byte)d.month, (byte)d.day));
      EXPECT_EQ(TF2UnixTime(tf), (dword)unix);
      EXPECT_EQ(Unix2TFTime((dword)unix), tf);
      // 59 is the largest number of seconds that stays within the minute, so rounding up instead
      // of dropping would show here.
      EXPECT_EQ(Unix2TFTime((dword)unix + 59), tf) << "seconds are dropped";
    }
    // Leap day exists exactly in leap years.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // From 28 February to 1 March is two days with a leap day between them, otherwise one. 2000 is
    // the only century year in the range, and it is a leap year by the 400 rule.
    EXPECT_EQ(Utc(y, 3, 1) - Utc(y, 2, 28), leap ? 2 * 86400 : 86400) << y;
    EXPECT_EQ(TF2UnixTime(TF(y, 3, 1, 0, 0)) - TF2UnixTime(TF(y, 2, 28, 0, 0)),
              (dword)(leap ? 2 * 86400 : 86400));
  }
}

TEST_F(TFTimeTest, UnixConversionEdges) {
  EXPECT_EQ(TF2UnixTime(TFMake(40587, 0, 0)), 0u);
  // 86399 is 23:59:59, the last second of the first day, and must not spill into day 40588.
  EXPECT_EQ(Unix2TFTime(86399), TFMake(40587, 23, 59));
  EXPECT_EQ(Unix2TFTime(0), TFMake(40587, 0, 0));
  // The last day a TF time can hold.
  EXPECT_EQ(TFMake(65535, 23, 59), TFOf(Utc(2038, 4, 22, 23, 59)));
  // This is 24948 days and 86340 seconds, or 2155593540, which is above 2^31 - 1. It fits only as
  // an unsigned 32-bit value; signed arithmetic would turn it negative.
  EXPECT_EQ(TF2UnixTime(TFMake(65535, 23, 59)), (dword)Utc(2038, 4, 22, 23, 59));
  EXPECT_EQ(Unix2TFTime((dword)Utc(2038, 4, 22, 23, 59)), TFMake(65535, 23, 59));
  // Before 1970 the result wraps modulo 2^32.
  EXPECT_EQ(TF2UnixTime(TFMake(40586, 23, 0)), (dword)(-3600));
}

// ---- AddTime

TEST_F(TFTimeTest, AddTimeCrossesMidnightBothWays) {
  word d = TAP_MakeMjd(2024, 5, 17);
  EXPECT_EQ(AddTime(TFMake(d, 23, 50), 20), TFMake(d + 1, 0, 10));
  EXPECT_EQ(AddTime(TFMake(d, 0, 10), -20), TFMake(d - 1, 23, 50));
  EXPECT_EQ(AddTime(TFMake(d, 12, 0), 0), TFMake(d, 12, 0));
  EXPECT_EQ(AddTime(TFMake(d, 12, 0), -1440), TFMake(d - 1, 12, 0));
  EXPECT_EQ(AddTime(TFMake(d, 0, 0), -1), TFMake(d - 1, 23, 59));
  EXPECT_EQ(AddTime(TFMake(d, 23, 59), 1), TFMake(d + 1, 0, 0));
}

TEST_F(TFTimeTest, AddTimeIsExactForAnyNumberOfMinutes) {
  // The values come in pairs of opposite sign around the hour and day limits. The long ones are 31
  // days (44640), 365 days (525600) and 1826 days (2629440), which is five years with one leap
  // day.
  static const int kMinutes[] = {1,     -1,     59,     -59,     60,      -60,   61,
                                 -61,   1439,   -1439,  1440,    -1440,   1441,  -1441,
                                 1560,  -1560,  2880,   -2880,   -2881,   10000, -10000,
                                 44640, -44640, 525600, -525600, 2629440, -2629440};
  // The last start is as late as the table allows: 21 April 2033 plus 1826 days is 21 April 2038,
  // one day before the last day a TF time can hold.
  static const int64_t kStarts[] = {Utc(2000, 1, 1, 0, 0),   Utc(2004, 2, 29, 23, 59),
                                    Utc(2019, 12, 31, 23, 30), Utc(2024, 3, 31, 1, 59),
                                    Utc(2030, 7, 15, 12, 1),   Utc(2033, 4, 21, 0, 0)};
  for (int64_t start : kStarts) {
    for (int m : kMinutes) {
      SCOPED_TRACE(testing::Message() << "start " << start << " minutes " << m);
      dword t = TFOf(start);
      dword sum = AddTime(t, m);
      EXPECT_EQ(sum, TFOf(start + (int64_t)m * 60));
      EXPECT_EQ(AddTime(sum, -m), t) << "adding back restores the time";
      EXPECT_EQ(TimeDiff(t, sum), m);
    }
  }
}

// ---- TimeDiff

TEST_F(TFTimeTest, TimeDiffExamplesAndSign) {
  // The result is the second time minus the first, in minutes, so it is negative when the second
  // one is earlier.
  word d = TAP_MakeMjd(2023, 10, 29);
  EXPECT_EQ(TimeDiff(TFMake(d, 10, 0), TFMake(d, 9, 30)), -30);
  EXPECT_EQ(TimeDiff(TFMake(d, 9, 30), TFMake(d, 10, 0)), 30);
  EXPECT_EQ(TimeDiff(TFMake(d, 23, 50), TFMake(d + 1, 0, 10)), 20);
  EXPECT_EQ(TimeDiff(TFMake(d + 1, 0, 10), TFMake(d, 23, 50)), -20);
  EXPECT_EQ(TimeDiff(TFMake(d, 7, 7), TFMake(d, 7, 7)), 0);
}

TEST_F(TFTimeTest, TimeDiffMatchesTheCalendarAcrossYears) {
  // The second date lies in the following year, so the loop stops before kLastYear: the last round
  // is 2036 and reaches into 2037.
  for (int y = 2000; y < kLastYear; y += 3) {
    int64_t a = Utc(y, 1 + y % 12, 1 + y % 28, y % 24, y % 60);
    int64_t b = Utc(y + 1, 1 + (y * 7) % 12, 1 + (y * 3) % 28, (y * 5) % 24, (y * 11) % 60);
    SCOPED_TRACE(y);
    EXPECT_EQ(TimeDiff(TFOf(a), TFOf(b)), (b - a) / 60);
    EXPECT_EQ(TimeDiff(TFOf(b), TFOf(a)), (a - b) / 60);
  }
}

// ---- TimeFormat

TEST_F(TFTimeTest, TimeFormatEveryFormat) {
  dword t = TF(2024, 3, 9, 7, 5);
  struct Case {
    int format;
    const char *expected;
  };
  static const Case kCases[] = {
      {0, ""},
      {1, "07:05"},
      {2, "07:05:42"},
      {3, "2024-03-09"},
      {4, "2024-03-09 07:05"},
      {5, "2024-03-09 07:05:42"},
      {6, "20240309_0705"},
      {7, ""},
      {99, ""},
      {-1, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.format);
    char out[TIMEFORMAT_SIZE];
    // With the buffer full of X, a format that writes nothing or forgets the zero byte is caught.
    // Unknown formats must still leave an empty string.
    memset(out, 'X', sizeof out);
    EXPECT_EQ(TimeFormat(t, 42, c.format, out), out);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST_F(TFTimeTest, TimeFormatWithoutDateAndWithoutBuffer) {
  char out[TIMEFORMAT_SIZE];
  // The upper 16 bits, the day number, are zero; 0x17 is hour 23 and 0x2D minute 45. Without a
  // date, format 4 prints a four-digit zero year, while format 3 below prints only two digits.
  EXPECT_STREQ(TimeFormat(0x0000172Du, 0, 4, out), "0000-00-00 23:45");
  EXPECT_STREQ(TimeFormat(0x0000172Du, 9, 3, out), "00-00-00");
  EXPECT_STREQ(TimeFormat(0x0000172Du, 9, 2, out), "23:45:09");
  EXPECT_EQ(TimeFormat(TF(2024, 1, 1, 0, 0), 0, 4, nullptr), nullptr);
  // Out-of-range fields still fit the buffer.
  memset(out, 'X', sizeof out);
  // Hour, minute and second are all 255 here and may take three digits each, so the text can be
  // longer than for a real time.
  TimeFormat(0xFFFFFFFFu, 255, 5, out);
  EXPECT_LT(strlen(out), sizeof out);
}

// ---- clock

TEST_F(TFTimeTest, NowIsTheSimulatedLocalTimeWithSeconds) {
  SimSetClockSpeed(0);
  SimSetLocalTime(2031, 10, 26, 2, 59, 31);
  // 0xFF is no valid second, so the check below proves that Now stored one.
  byte sec = 0xFF;
  EXPECT_EQ(Now(&sec), TF(2031, 10, 26, 2, 59));
  EXPECT_EQ(sec, 31);
  EXPECT_EQ(Now(nullptr), TF(2031, 10, 26, 2, 59));
}

TEST_F(TFTimeTest, UptimeFromTheUptimeFile) {
  struct Case {
    const char *name;
    const char *content;  // null: no file
    dword expected;
  };
  static const Case kCases[] = {
      {"kernel format", "12345.67 2222.22\n", 1234567},
      {"whole seconds", "42 1\n", 4200},
      {"no fraction digits", "7. 0\n", 700},
      {"no number", "uptime\n", 0},
      {"empty file", "", 0},
      {"negative", "-5.00 0\n", 0},
      {"missing file", nullptr, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string host = box.Host("/proc/uptime");
    // The file of the previous case has to go first, otherwise the case without a file would read
    // old content.
    unlink(host.c_str());
    if (c.content) {
      ASSERT_TRUE(box.WriteFile("/proc/uptime", c.content));
    }
    EXPECT_EQ(GetUptime(), c.expected);
  }
}

TEST_F(TFTimeTest, UptimeIgnoresTheHostsNumericLocale) {
  ASSERT_TRUE(box.WriteFile("/proc/uptime", "3.25 1.00\n"));
  static const char *const kLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8",
                                         "C.UTF-8"};
  // setlocale returns null for a locale the PC does not have, so the first installed one is used.
  // Under a decimal comma, a locale-dependent parser would stop at the point and give 300 instead
  // of 325.
  const char *set = nullptr;
  for (const char *l : kLocales)
    if ((set = setlocale(LC_NUMERIC, l))) break;
  EXPECT_EQ(GetUptime(), 325u) << "locale " << (set ? set : "C");
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  setlocale(LC_NUMERIC, "C");
}

TEST_F(TFTimeTest, UptimeFollowsTheSimulator) {
  SimSetClockSpeed(0);
  SimSetTick(0);
  // The unit is hundredths of a second, so 360000 is one hour.
  SimSetUptime(360000);
  EXPECT_EQ(GetUptime(), 360000u);
}

}  // namespace
