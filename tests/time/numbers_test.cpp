// The numbers the time family reads from text: the kernel's uptime file, read
// as exact decimal digits, and the rule texts of DST.ini, read as the C
// library's scanf reads unsigned bytes (checked against the PC's own sscanf).
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "lib/time/time.h"
#include "tests/support/boxhost.h"
#include "tests/support/calendar.h"

namespace {

class TimeNumbersTest : public BoxHostTest {};

TEST_F(TimeNumbersTest, UptimeIsReadAsExactHundredths) {
  struct Case {
    const char *name;
    const char *content;
    dword expected;
  };
  static const Case kCases[] = {
      // What the kernel writes.
      {"kernel format", "12345.67 2222.22\n", 1234567},
      {"just started", "0.00 0.00\n", 0},
      {"hundredths a double cannot hold", "0.29 0.10\n", 29},
      {"one day", "86400.01 1.00\n", 8640001},
      // Shorter and longer numbers.
      {"one fraction digit", "1.5 0\n", 150},
      {"third fraction digit dropped", "3.999 0\n", 399},
      {"fraction only", ".07 0\n", 7},
      {"blanks and a plus sign first", " \t+2.50 0\n", 250},
      {"stops at the first other character", "12a.50 0\n", 1200},
      {"no exponent", "1e3 0\n", 100},
      // The 32-bit counter wraps, exactly, however long the number.
      {"last value before the wrap", "42949672.95 0\n", 4294967295u},
      {"wraps to zero", "42949672.96 0\n", 0},
      {"wraps past zero", "42949673.17 0\n", 21},
      {"2^64 seconds and a hundredth", "18446744073709551616.01 0\n", 1},
      // No number.
      {"negative", "-1.00 0\n", 0},
      {"letters", "up 5 days\n", 0},
      {"a point alone", ". 0\n", 0},
      {"a sign alone", "+ 0\n", 0},
      {"blank line", "\n", 0},
      {"empty file", "", 0},
  };
  const std::string host = box.Host("/proc/uptime");
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    unlink(host.c_str());
    ASSERT_TRUE(box.WriteFile("/proc/uptime", c.content));
    EXPECT_EQ(GetUptime(), c.expected);
  }
  unlink(host.c_str());
  EXPECT_EQ(GetUptime(), 0u) << "no uptime file";
}

// The rule texts are read exactly as the C library's scanf format
// "%hhu,%hhu,%hhu,%02hhu:%02hhu" reads them: the PC's sscanf gives the
// expected numbers, the clamps and the transition follow from them.
TEST_F(TimeNumbersTest, RuleNumbersAreReadAsScanfReadsThem) {
  const dword ref = TF(2026, 1, 1, 0, 0);
  struct Case {
    const char *text;
    int ok;  // also asserted, so that the oracle cannot drift unnoticed
  };
  static const Case kCases[] = {
      {"5,6,3,02:00", 1},
      {"2,6,3,2:5", 1},
      // Blanks: before a number they are passed over, before a separator not.
      {" 5, 6,\t3, 02: 00", 1},
      {"5 ,6,3,02:00", 0},
      {"5,6,3,02 :00", 0},
      // Signs count toward the two characters of hour and minute.
      {"+5,+6,+3,+2:+0", 1},
      {"5,6,3,+12:00", 0},
      {"5,-1,3,02:00", 1},
      {"-1,6,-254,02:00", 1},
      {"5,6,+,02:00", 0},
      {"5,6,-,02:00", 0},
      // Hour and minute are at most two characters; what follows the minute is ignored.
      {"5,6,3,123:00", 0},
      {"5,6,3,02:005", 1},
      {"5,6,3,02:00:00", 1},
      {"5,6,3,2:", 0},
      // Values wrap modulo 256 before the clamps; beyond ULONG_MAX they stay 255.
      {"5,6,259,02:00", 1},
      {"5,6,256,02:00", 1},
      {"261,6,3,02:00", 1},
      {"5,6,255,02:00", 1},
      {"5,99999999999999999999999,3,02:00", 1},
      {"5,6,18446744073709551616,02:00", 1},
      {"5,6,4294967296,02:00", 1},
      // Not a rule.
      {"", 0},
      {",6,3,02:00", 0},
      {"5,6,3", 0},
      {"5;6;3;02:00", 0},
      {"x5,6,3,02:00", 0},
      {"\xFF\xFE\x01,\x80", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    unsigned char n[5];
    int got = sscanf(c.text, "%hhu,%hhu,%hhu,%02hhu:%02hhu", &n[0], &n[1], &n[2], &n[3], &n[4]);
    ASSERT_EQ(got == 5, c.ok == 1) << "the C library reads this text differently";
    dword expected = 0;
    if (got == 5)
      expected = DST_CalcTransition(n[0] > 5 ? 5 : n[0], n[1] > 6 ? 6 : n[1], n[2] > 12 ? 12 : n[2],
                                    n[3], n[4], ref);
    dword out = 0xDEADBEEF;
    EXPECT_EQ(DST_ProcessRule(c.text, &out, ref), c.ok);
    EXPECT_EQ(out, expected);
  }
  // Two rows spelled out: a wrapped month and a negative weekday.
  dword out = 0;
  ASSERT_EQ(DST_ProcessRule("5,6,259,02:00", &out, ref), 1);
  EXPECT_EQ(out, TF(2026, 3, 29, 2, 0));  // month 259 % 256 = 3, last Sunday of March
  ASSERT_EQ(DST_ProcessRule("1,-1,3,02:00", &out, ref), 1);
  EXPECT_EQ(out, TF(2026, 3, 1, 2, 0));  // weekday 255 counts as Sunday, the first in March
}

}  // namespace
