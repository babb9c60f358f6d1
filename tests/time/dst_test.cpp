// Daylight-saving rules and the conversion of UTC to local time: transitions
// checked against the C library's calendar for 2000-2037 (TF times end in
// April 2038), the European rule
// against the C library's own zone rules, and the user's rules from DST.ini.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "lib/path/path.h"
#include "lib/time/time.h"
#include "tests/support/calendar.h"
#include "tests/firmware/modellist.h"
#include "tests/support/boxhost.h"

namespace {

// A TF time keeps its day in a word, counted as days since 1970 plus 40587. The largest value,
// 65535, falls in April 2038, before that year's October transition.
constexpr int kLastYear = 2037;  // the last whole year a TF time can hold

// The two IDs select an entry of the model list that SetUp writes: the first is a TMS receiver
// with firmware time settings, the second a type without them.
constexpr word kTmsId = 0x6D01;
constexpr word kHdId = 0x6D02;

// Day of month of the ordinal-th weekday (0 Monday) of a month, 5 = last; by gmtime.
int NthWeekday(int year, int month, int ordinal, int weekday) {
  // A weekday occurs four or five times in a month, so n ends as 4 or 5 and the array never
  // overflows.
  int found[6] = {0}, n = 0;
  for (int d = 1; d <= 31; d++) {
    time_t t = (time_t)Utc(year, month, d, 12);
    struct tm tm;
    gmtime_r(&t, &tm);
    // timegm normalizes day 31 of a shorter month into the next one, so a changed month marks the
    // end.
    if (tm.tm_mon != month - 1) break;
    // tm_wday counts from Sunday as 0, the rules from Monday as 0. Adding 6 modulo 7 converts:
    // Sunday 0 becomes 6, Monday 1 becomes 0.
    if ((tm.tm_wday + 6) % 7 == weekday) found[n++] = d;
  }
  // An ordinal beyond the count means the last one. March 2025 has Sundays on 2, 9, 16, 23 and 30,
  // so 5 gives 30; in a month with only four, 4 and 5 give the same day.
  return ordinal >= n ? found[n - 1] : found[ordinal - 1];
}

// The rule in use and the saved manual transitions are globals that outlive a test. SetUp and
// TearDown both reset them, so a test neither inherits a rule nor leaves one behind.
class DSTTest : public BoxHostTest {
 protected:
  void SetUp() override {
    // Tests place the clock one minute before or exactly at a transition, so it must not run on by
    // itself.
    SimSetClockSpeed(0);
    ForgetModelList();
    ASSERT_TRUE(WriteBoxFile(kModelListSettings,
                             MakeModelList({{kTmsId, "Tessaly Sat 1", ST_TMSS, 4, 0},
                                            {kHdId, "Tessaly HD 2", ST_TF7k7HDPVR, 2, 1}})));
    SimSetSystemId(kTmsId);
    DSTRule = DSTRULE_Undetermined;
    DSTStartUTCsaved = DSTEndUTCsaved = 0;
  }
  void TearDown() override {
    ForgetModelList();
    DSTRule = DSTRULE_Undetermined;
    DSTStartUTCsaved = DSTEndUTCsaved = 0;
  }
  // Writes the firmware's time settings: current UTC offset and daylight-saving state.
  void SetFirmwareZone(short utcOffset, int dstState) {
    byte *block = (byte *)FIS_vFlashBlockTimeInfo();
    ASSERT_NE(block, nullptr);
    // The offset is stored as 16 bits, low byte first, in two's complement: -300 is 0xFED4 and is
    // written as D4, FE.
    block[0] = (byte)utcOffset;
    block[1] = (byte)((word)utcOffset >> 8);
    // Only the low two bits hold the daylight-saving state; the other six belong to other settings
    // and are kept.
    block[6] = (byte)((block[6] & ~3) | (dstState & 3));
  }
  void WriteDSTIni(const std::string &text,
                   const char *where = "/mnt/hd/ProgramFiles/Settings/DST.ini") {
    ASSERT_TRUE(box.WriteFile(where, text));
  }
};

// ---- transitions of a rule in a year

TEST_F(DSTTest, LastSundaysOfMarchAndOctoberEveryYear) {
  for (int y = 2000; y <= kLastYear; y++) {
    SCOPED_TRACE(y);
    // The arguments are ordinal, weekday, month, hour, minute and year, so 5, 6, 3 means the last
    // Sunday of March. The time is returned as given, without any zone conversion.
    EXPECT_EQ(DST_GetNextTransition(5, 6, 3, 2, 0, (word)y), TF(y, 3, NthWeekday(y, 3, 5, 6), 2, 0));
    EXPECT_EQ(DST_GetNextTransition(5, 6, 10, 3, 0, (word)y),
              TF(y, 10, NthWeekday(y, 10, 5, 6), 3, 0));
  }
}

TEST_F(DSTTest, EveryOrdinalAndWeekdayOfSomeMonths) {
  // Leap and common years shift the weekdays and the length of February: in 2000 it has a fifth
  // Tuesday on the 29th, in 2013 ordinals 4 and 5 coincide for every weekday.
  static const int kYears[] = {2000, 2013, 2024, 2037};
  static const int kMonths[] = {1, 2, 4, 11, 12};
  for (int y : kYears)
    for (int m : kMonths)
      for (int ord = 1; ord <= 5; ord++)
        for (int wd = 0; wd <= 6; wd++) {
          SCOPED_TRACE(testing::Message() << y << "/" << m << " ordinal " << ord << " weekday " << wd);
          EXPECT_EQ(DST_GetNextTransition((byte)ord, (byte)wd, (byte)m, 4, 30, (word)y),
                    TF(y, m, NthWeekday(y, m, ord, wd), 4, 30));
        }
}

TEST_F(DSTTest, TransitionExamples) {
  // 2024-03-31 is a Sunday, 2025-03-31 a Monday.
  EXPECT_EQ(DST_GetNextTransition(5, 6, 3, 2, 0, 2024), TF(2024, 3, 31, 2, 0));
  // With the 31st on a Monday the last Sunday is a day earlier, so the search must step back from
  // the month's end.
  EXPECT_EQ(DST_GetNextTransition(5, 6, 3, 2, 0, 2025), TF(2025, 3, 30, 2, 0));
  // 2027-11-01 is a Monday: the first Monday of November is the 1st.
  EXPECT_EQ(DST_GetNextTransition(1, 0, 11, 2, 0, 2027), TF(2027, 11, 1, 2, 0));
  // Out-of-range fields are clamped: ordinal 0 counts as the first, weekday 9
  // as Sunday, month 0 as January and month 13 as December.
  EXPECT_EQ(DST_GetNextTransition(0, 0, 11, 2, 0, 2027), TF(2027, 11, 1, 2, 0));
  // Both fields are clamped, ordinal 9 to 5 and weekday 9 to 6, which gives the same day as the
  // rule 5,6 above.
  EXPECT_EQ(DST_GetNextTransition(9, 9, 3, 2, 0, 2025), TF(2025, 3, 30, 2, 0));
  EXPECT_EQ(DST_GetNextTransition(1, 0, 0, 0, 0, 2024), TF(2024, 1, 1, 0, 0));
  EXPECT_EQ(DST_GetNextTransition(5, 6, 13, 0, 0, 2024), TF(2024, 12, 29, 0, 0));
}

// ---- next transition at or after a reference

TEST_F(DSTTest, CalcTransitionPicksTheNextOne) {
  // The reference itself counts: at 02:00 on 29 March 2026 that very minute is returned, at 02:01
  // the transition of 2027. Comparing months or days alone would get the rows within March wrong.
  struct Case {
    const char *name;
    dword reference;
    dword expected;
  };
  const Case kCases[] = {
      {"before it, same year", TF(2026, 1, 10, 0, 0), TF(2026, 3, 29, 2, 0)},
      {"same month, before", TF(2026, 3, 29, 1, 59), TF(2026, 3, 29, 2, 0)},
      {"exactly at it", TF(2026, 3, 29, 2, 0), TF(2026, 3, 29, 2, 0)},
      {"same month, after", TF(2026, 3, 29, 2, 1), TF(2027, 3, 28, 2, 0)},
      {"later month", TF(2026, 7, 1, 0, 0), TF(2027, 3, 28, 2, 0)},
      {"last minute of the year", TF(2026, 12, 31, 23, 59), TF(2027, 3, 28, 2, 0)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DST_CalcTransition(5, 6, 3, 2, 0, c.reference), c.expected);
  }
}

TEST_F(DSTTest, CalcTransitionWithoutReferenceUsesNow) {
  // In November both this year's March and October transitions have passed, so a reference of 0,
  // read as the current time, has to give 2034 for both.
  SimSetLocalTime(2033, 11, 2, 8, 0, 0);
  EXPECT_EQ(DST_CalcTransition(5, 6, 10, 3, 0, 0), TF(2034, 10, 29, 3, 0));
  EXPECT_EQ(DST_CalcTransition(5, 6, 3, 2, 0, 0), TF(2034, 3, 26, 2, 0));
}

// A rule reads "ordinal,weekday,month,hour:minute" and needs all five numbers; "5,6,3,02:" fails
// for want of minutes. Numbers out of range are clamped and text behind the minutes is ignored, so
// neither makes a rule invalid.
TEST_F(DSTTest, ProcessRuleParsesAndClamps) {
  dword ref = TF(2026, 1, 1, 0, 0);
  struct Case {
    const char *text;
    int ok;
    dword expected;
  };
  const Case kCases[] = {
      {"5,6,3,02:00", 1, TF(2026, 3, 29, 2, 0)},
      {"1,0,11,02:30", 1, TF(2026, 11, 2, 2, 30)},
      {"9,9,3,02:00", 1, TF(2026, 3, 29, 2, 0)},       // ordinal 5, Sunday
      {"5,6,20,01:00", 1, TF(2026, 12, 27, 1, 0)},     // month 12
      {"2,6,3,2:5", 1, TF(2026, 3, 8, 2, 5)},          // one-digit hour and minute
      {"5,6,3", 0, 0},
      {"", 0, 0},
      {"europe", 0, 0},
      {"5;6;3;02:00", 0, 0},
      {"\xFF\xFE\x01,\x80", 0, 0},
      {"5,6,3,02:", 0, 0},
      {"5,6,3,02:00 and more", 1, TF(2026, 3, 29, 2, 0)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    // The filler proves that a failed parse sets the output to 0 instead of leaving it unchanged.
    dword out = 0xDEADBEEF;
    EXPECT_EQ(DST_ProcessRule(c.text, &out, ref), c.ok);
    EXPECT_EQ(out, c.expected);
  }
  EXPECT_EQ(DST_ProcessRule(nullptr, nullptr, ref), 0);
}

// ---- the firmware's time zone

TEST_F(DSTTest, CurrentTimeZoneFromTheFirmwareBlock) {
  struct Case {
    short utcOffset;
    int dstState;
    short standard;
    int dst;
  };
  static const Case kCases[] = {
      {120, 3, 60, 1}, {60, 0, 60, 0}, {60, 1, 60, 0}, {60, 2, 60, 0},
      {-300, 3, -360, 1}, {0, 0, 0, 0}, {330, 0, 330, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.utcOffset << "/" << c.dstState);
    SetFirmwareZone(c.utcOffset, c.dstState);
    // Start values that no row expects, so an output that was not written cannot pass.
    short offset = 12345;
    int dst = 7;
    EXPECT_EQ(GetCurrentTimeZone(&offset, &dst), 1);
    EXPECT_EQ(offset, c.standard);
    EXPECT_EQ(dst, c.dst);
    EXPECT_EQ(GetCurrentTimeZone(nullptr, nullptr), 1);
  }
}

TEST_F(DSTTest, CurrentTimeZoneNeedsATMSReceiver) {
  // The settings are valid and in daylight saving, so the refusal below can only come from the
  // receiver type.
  SetFirmwareZone(120, 3);
  ForgetModelList();
  SimSetSystemId(kHdId);
  short offset = 12345;
  int dst = 7;
  EXPECT_EQ(GetCurrentTimeZone(&offset, &dst), 0);
  // On failure both outputs keep the caller's values, so a caller can preset its own defaults.
  EXPECT_EQ(offset, 12345);
  EXPECT_EQ(dst, 7);
  // Without a model list the type is unknown as well.
  ForgetModelList();
  // The ID set below is the TMS one again, but with the list gone nothing maps it to a type.
  unlink(box.Host(kModelListSettings).c_str());
  SimSetSystemId(kTmsId);
  EXPECT_EQ(GetCurrentTimeZone(&offset, &dst), 0);
}

// ---- the rule in use

TEST_F(DSTTest, DefaultRuleFromDSTIni) {
  struct Case {
    const char *name;
    const char *ini;  // null: no file
    int rule;
  };
  static const Case kCases[] = {
      {"no file", nullptr, DSTRULE_Firmware},
      {"europe", "DefaultRule=europe\r\n", DSTRULE_Europe},
      {"Europe", "DefaultRule=Europe\r\n", DSTRULE_Europe},
      {"manual", "DefaultRule=manual\r\n", DSTRULE_Manual},
      {"MANUAL among other keys", "; rules\r\nDSTStartRule=5,6,3,02:00\r\nDefaultRule=MANUAL\r\n",
       DSTRULE_Manual},
      {"unknown value", "DefaultRule=europa\r\n", DSTRULE_Firmware},
      {"empty value", "DefaultRule=\r\n", DSTRULE_Firmware},
      {"commented out", "#DefaultRule=europe\r\n", DSTRULE_Firmware},
      {"no key", "DSTEndRule=5,6,10,03:00\r\n", DSTRULE_Firmware},
      {"binary bytes around the entry", "\x01\xFF\x80\r\nDefaultRule=europe\r\n\xFE\xFF", DSTRULE_Europe},
      {"value with trailing bytes", "DefaultRule=europe\x7F\r\n", DSTRULE_Firmware},
      {"overlong value", "DefaultRule=europeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\r\n",
       DSTRULE_Firmware},
      {"no line end", "DefaultRule=manual", DSTRULE_Manual},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // The file of the previous row has to go, or the row without a file would read it.
    unlink(box.Host("/mnt/hd/ProgramFiles/Settings/DST.ini").c_str());
    if (c.ini) {
      WriteDSTIni(c.ini);
    }
    ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/Series"));
    // A directory unrelated to the settings, so the later check can tell that the lookup returned
    // to where it started.
    ASSERT_EQ(HDD_ChangeDir("/DataFiles/Series"), 1);
    // Reset for each row, so the rule seen afterwards was determined by this row's file and is not
    // left from the last one.
    DSTRule = DSTRULE_Undetermined;
    DST_GetDefaultDSTRule();
    EXPECT_EQ(DSTRule, c.rule);
    EXPECT_EQ(SimCurrentDir(), "/DataFiles/Series") << "the directory is restored";
    // Back at its empty value: each directory saved during the lookup was also restored, on the
    // paths without a file too.
    EXPECT_EQ(TAPDirStackDepth, -1);
  }
}

TEST_F(DSTTest, DefaultRuleFoundInProgramFiles) {
  // One level above the Settings folder, which has no DST.ini in this test, so the lookup must go
  // on to the second place.
  WriteDSTIni("DefaultRule=Manual\r\n", "/mnt/hd/ProgramFiles/DST.ini");
  DST_GetDefaultDSTRule();
  EXPECT_EQ(DSTRule, DSTRULE_Manual);
}

TEST_F(DSTTest, SetRuleIsKeptByTheConversion) {
  // The file deliberately names another rule. It is consulted only while the rule is undetermined,
  // so the one set by the program has to win.
  WriteDSTIni("DefaultRule=manual\r\n");
  DST_SetDSTRule(DSTRULE_Europe);
  SetFirmwareZone(60, 0);
  short off = 0;
  UTC2LocalTime(TF(2030, 7, 1, 12, 0), &off);
  EXPECT_EQ(DSTRule, DSTRULE_Europe);
  EXPECT_EQ(off, 120);
}

// ---- European rule against the C library's zone rules

TEST_F(DSTTest, EuropeanRuleMatchesTheCLibraryInEveryEuropeanZone) {
  struct Zone {
    const char *name;
    const char *tz;  // POSIX rule, no zone database needed
    short standard;
  };
  // POSIX signs run westward, so CET-1 is one hour ahead of UTC. The switch times are local and
  // default to 02:00; each of the six amounts to 01:00 UTC, for example 04:00 summer time in the
  // eastern zone, three hours ahead.
  static const Zone kZones[] = {
      {"western", "WET0WEST,M3.5.0/1,M10.5.0", 0},
      {"central", "CET-1CEST,M3.5.0,M10.5.0/3", 60},
      {"eastern", "EET-2EEST,M3.5.0/3,M10.5.0/4", 120},
  };
  // Minutes around each switch: a boundary wrong by one minute, or by an hour through mixing up
  // local time and UTC, shows at one of them.
  static const int kAround[] = {-61, -60, -1, 0, 1, 59, 60, 61};
  // Copied, because setenv may invalidate the pointer from getenv. The flag beside it tells an
  // unset variable from an empty one.
  std::string savedTz = getenv("TZ") ? getenv("TZ") : "";
  bool hadTz = getenv("TZ") != nullptr;
  DST_SetDSTRule(DSTRULE_Europe);
  for (const Zone &z : kZones) {
    setenv("TZ", z.tz, 1);
    // localtime_r is not bound to reread TZ, so the new rule is loaded explicitly.
    tzset();
    SetFirmwareZone(z.standard, 0);
    for (int y = 2000; y <= kLastYear; y++) {
      int64_t starts = Utc(y, 3, NthWeekday(y, 3, 5, 6), 1, 0);
      int64_t ends = Utc(y, 10, NthWeekday(y, 10, 5, 6), 1, 0);
      std::vector<int64_t> probes = {Utc(y, 1, 15, 12), Utc(y, 7, 15, 12), Utc(y, 12, 31, 23, 59)};
      for (int m : kAround) {
        probes.push_back(starts + m * 60);
        probes.push_back(ends + m * 60);
      }
      for (int64_t u : probes) {
        time_t t = (time_t)u;
        struct tm tm;
        localtime_r(&t, &tm);
        SCOPED_TRACE(testing::Message() << z.name << " " << y << " unix " << u);
        short off = 0;
        // Adding the offset before the conversion makes the UTC calendar in TFOf print local time,
        // which is the form UTC2LocalTime returns.
        EXPECT_EQ(UTC2LocalTime(TFOf(u), &off), TFOf(u + tm.tm_gmtoff));
        EXPECT_EQ(off, tm.tm_gmtoff / 60);
      }
    }
  }
  // The zone belongs to the whole process, so later tests would run in the eastern one if it were
  // not put back.
  if (hadTz) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(DSTTest, EuropeanTransitionsAreUTC) {
  SetFirmwareZone(60, 0);
  dword s = 0, e = 0;
  // Each transition is the next one by itself. From May 2030 the start is in 2031 but the end
  // still in 2030, so a start later than the end means daylight saving is on.
  DST_GetTransitions_Europe(&s, &e, TF(2030, 5, 1, 0, 0));
  EXPECT_EQ(s, TF(2031, 3, 30, 1, 0));
  EXPECT_EQ(e, TF(2030, 10, 27, 1, 0));
  // Either output may be null. One minute past the end moves it on to the following year.
  DST_GetTransitions_Europe(nullptr, &e, TF(2030, 10, 27, 1, 1));
  EXPECT_EQ(e, TF(2031, 10, 26, 1, 0));
  SimSetLocalTime(2030, 1, 5, 0, 0, 0);
  DST_GetTransitions_Europe(&s, nullptr, 0);
  EXPECT_EQ(s, TF(2030, 3, 31, 1, 0));
}

TEST_F(DSTTest, EuropeanRuleJulyGetsTwoHours) {
  SetFirmwareZone(60, 0);
  DST_SetDSTRule(DSTRULE_Europe);
  short off = 0;
  // Adding 120 minutes to 22:30 passes midnight, so the day must advance as well.
  EXPECT_EQ(UTC2LocalTime(TF(2025, 7, 14, 22, 30), &off), TF(2025, 7, 15, 0, 30));
  EXPECT_EQ(off, 120);
  EXPECT_EQ(UTC2LocalTime(TF(2025, 1, 14, 22, 30), nullptr), TF(2025, 1, 14, 23, 30));
}

TEST_F(DSTTest, WithoutFirmwareZoneTheStandardOffsetIsAnHour) {
  // The list is reloaded for the HD type, for which GetCurrentTimeZone fails. The conversion then
  // has to assume a standard offset of 60 and still adds the European hour in August.
  ForgetModelList();
  SimSetSystemId(kHdId);  // no time settings on this type
  DST_SetDSTRule(DSTRULE_Europe);
  short off = 0;
  EXPECT_EQ(UTC2LocalTime(TF(2025, 1, 14, 10, 0), &off), TF(2025, 1, 14, 11, 0));
  EXPECT_EQ(off, 60);
  EXPECT_EQ(UTC2LocalTime(TF(2025, 8, 14, 10, 0), &off), TF(2025, 8, 14, 12, 0));
  EXPECT_EQ(off, 120);
}

// ---- the firmware rule

TEST_F(DSTTest, FirmwareRuleUsesTheFirmwaresConversion) {
  DST_SetDSTRule(DSTRULE_Firmware);
  SetFirmwareZone(120, 3);
  // The accessor returns an address without a type, so it is cast to the conversion's signature:
  // one TF time in, one out.
  dword (*fw)(dword) = (dword(*)(dword))FIS_fwAppl_TimeToLocal();
  ASSERT_NE(fw, nullptr);
  static const dword kTimes[] = {TF(2025, 1, 14, 10, 0), TF(2025, 7, 14, 23, 30)};
  for (dword utc : kTimes) {
    short off = 0;
    // The time is expected from the firmware's own function and not from a fixed value, so the
    // test holds whatever that function does with a date.
    EXPECT_EQ(UTC2LocalTime(utc, &off), fw(utc));
    // The offset comes from the settings as they stand now, not from the date: January and July
    // both report 120.
    EXPECT_EQ(off, 120) << "standard 60 plus daylight saving";
  }
  SetFirmwareZone(60, 0);
  short off = 0;
  UTC2LocalTime(TF(2025, 7, 14, 23, 30), &off);
  EXPECT_EQ(off, 60);
}

TEST_F(DSTTest, UndeterminedRuleIsDeterminedOnTheFirstConversion) {
  WriteDSTIni("DefaultRule=europe\r\n");
  SetFirmwareZone(60, 0);
  short off = 0;
  EXPECT_EQ(UTC2LocalTime(TF(2029, 8, 1, 6, 0), &off), TF(2029, 8, 1, 8, 0));
  EXPECT_EQ(DSTRule, DSTRULE_Europe);
  EXPECT_EQ(off, 120);
}

// ---- the user's rules

TEST_F(DSTTest, ManualRulesAreReadConvertedToUTCAndKept) {
  WriteDSTIni("DefaultRule=manual\r\nDSTStartRule=5,6,3,02:00\r\nDSTEndRule=5,6,10,03:00\r\n");
  SetFirmwareZone(120, 3);  // standard offset 60
  SimSetLocalTime(2030, 6, 1, 12, 0, 0);
  ASSERT_EQ(HDD_ChangeDir("/DataFiles"), 1);
  dword s = 0, e = 0;
  DST_GetTransitions_Manual(&s, &e);
  EXPECT_EQ(s, TF(2031, 3, 30, 1, 0));
  EXPECT_EQ(e, TF(2030, 10, 27, 2, 0));
  EXPECT_EQ(DSTStartUTCsaved, s);
  EXPECT_EQ(DSTEndUTCsaved, e);
  EXPECT_EQ(SimCurrentDir(), "/DataFiles");

  // Kept while the saved start lies ahead, even when the file goes away.
  unlink(box.Host("/mnt/hd/ProgramFiles/Settings/DST.ini").c_str());
  // One minute before the saved start. With the file deleted, the unchanged values can only come
  // from the globals.
  SimSetLocalTime(2031, 3, 30, 0, 59, 0);
  dword s2 = 0, e2 = 0;
  DST_GetTransitions_Manual(&s2, &e2);
  EXPECT_EQ(s2, s);
  EXPECT_EQ(e2, e);

  // Read again once it has passed: now there is no file.
  SimSetLocalTime(2031, 3, 30, 1, 0, 0);
  DST_GetTransitions_Manual(&s2, &e2);
  // Once the start is reached the saved values are dropped, and the missing file gives 0 for both
  // instead of outdated transitions.
  EXPECT_EQ(s2, 0u);
  EXPECT_EQ(e2, 0u);
}

TEST_F(DSTTest, ManualRulesDecideTheOffset) {
  WriteDSTIni("DefaultRule=manual\r\nDSTStartRule=5,6,3,02:00\r\nDSTEndRule=5,6,10,03:00\r\n");
  SetFirmwareZone(60, 0);
  SimSetLocalTime(2030, 6, 1, 12, 0, 0);
  short off = 0;
  // Between now and the end (27 October 02:00 UTC) daylight saving applies.
  EXPECT_EQ(UTC2LocalTime(TF(2030, 10, 27, 1, 59), &off), TF(2030, 10, 27, 3, 59));
  EXPECT_EQ(off, 120);
  // The end itself is already standard time: 01:59 UTC maps to 03:59 and 02:00 UTC to 03:00, so
  // the local hour from 03:00 occurs twice.
  EXPECT_EQ(UTC2LocalTime(TF(2030, 10, 27, 2, 0), &off), TF(2030, 10, 27, 3, 0));
  EXPECT_EQ(off, 60);
  // From the next start (30 March 2031 01:00 UTC) on, again.
  EXPECT_EQ(UTC2LocalTime(TF(2031, 3, 30, 1, 0), &off), TF(2031, 3, 30, 3, 0));
  EXPECT_EQ(off, 120);
}

// Each rule is handled by itself: an empty start gives 0 but leaves the end of 27 October intact.
TEST_F(DSTTest, ManualRulesMissingOrEmptyMeanAlwaysDaylightSaving) {
  struct Case {
    const char *name;
    const char *ini;
    dword start, end;
  };
  SimSetLocalTime(2030, 6, 1, 12, 0, 0);
  const Case kCases[] = {
      {"no file", nullptr, 0, 0},
      {"empty start", "DSTStartRule=\r\nDSTEndRule=5,6,10,03:00\r\n", 0, TF(2030, 10, 27, 2, 0)},
      {"no rules", "DefaultRule=manual\r\n", 0, 0},
      {"unreadable rule", "DSTStartRule=last sunday\r\nDSTEndRule=x\r\n", 0, 0},
  };
  SetFirmwareZone(60, 0);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    unlink(box.Host("/mnt/hd/ProgramFiles/Settings/DST.ini").c_str());
    if (c.ini) {
      WriteDSTIni(c.ini);
    }
    // Saved transitions that still lie ahead would be returned without a look at the file, so they
    // are cleared before each row.
    DSTStartUTCsaved = DSTEndUTCsaved = 0;
    // Neither output starts at 0, so the zeros expected below must have been written by the call.
    dword s = 1, e = 1;
    DST_GetTransitions_Manual(&s, &e);
    EXPECT_EQ(s, c.start);
    EXPECT_EQ(e, c.end);
  }
  // Both 0: every time counts as daylight saving.
  unlink(box.Host("/mnt/hd/ProgramFiles/Settings/DST.ini").c_str());
  DSTStartUTCsaved = DSTEndUTCsaved = 0;
  DST_SetDSTRule(DSTRULE_Manual);
  short off = 0;
  // Even in January the result is two hours ahead: the standard 60 minutes plus the hour that
  // counts when no transition is known.
  EXPECT_EQ(UTC2LocalTime(TF(2030, 1, 1, 0, 0), &off), TF(2030, 1, 1, 2, 0));
  EXPECT_EQ(off, 120);
}

}  // namespace
