// Planning of the decrypt run: the slot grid over today and tomorrow (window,
// current slot, midnight, timers with padding, running recordings), the
// choice of recordings from the AutoDescramble folder, the firmware schedule
// against the Caskwarden timer, the clean-up of an earlier plan, the check
// for a planned run near now, the Caskwarden window and the log picture.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/Log.h"
#include "app/Settings.h"
#include "autodescramble/AutoDescramble.h"
#include "lib/flash/flash.h"
#include "lib/ini/ini.h"
#include "lib/time/time.h"
#include "tests/ad/adtest.h"
#include "tests/firmware/modellist.h"
#include "sim/fw_host.h"
#include "tests/support/boxhost.h"

namespace {

// Drives the planning code on a simulated receiver and compares its return values, the firmware
// schedule, the timer list, the slot grid and the log with tables of expected results. The fixture
// starts each test with a supported model, no timers and the clock at 2026-12-22 10:00; a test
// then moves the clock, adds timers or recordings and calls the planner. Planner and tests share
// globals (FiveMinArray, ADTimerModeAuto, KeepOriginEnabled and the two window times), so a table
// loop has to set what its row depends on before each call. Expected times are computed from the
// simulated day, so the clock comes first.
constexpr word kSysId = 0x6D21;
const char kLogPath[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log";
const char kAD[] = "/mnt/hd/DataFiles/AutoDescramble/";
const char kCaskIni[] = "/mnt/hd/ProgramFiles/Settings/Caskwarden/Caskwarden.ini";

// Packs a time of day with the hour in the high byte and the minute in the low one: 05:00 is
// 0x0500 and 23:30 is 0x171e. An expected log line further down prints such words in hex.
dword HM(int h, int m) { return (dword)(h << 8 | m); }

// The helpers put timers, recordings and headers into the simulated box, where the planner finds
// them through its ordinary calls, and read the outcome back from the timer list, the firmware
// plan and the log file. Helpers that use ASSERT return only from themselves when it fails; the
// calling test goes on with the failure recorded.
class ADTest : public BoxHostTest {
 protected:
  void SetUp() override {
    SimSetClockSpeed(0);
    // A list read for an earlier test has to go before the new one is written, or the model could
    // still be looked up in the old one.
    ForgetModelList();
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Morvantide"));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/AutoDescramble"));
    // One model, of a type whose firmware schedule can be set. UnsupportedReceiver replaces this
    // list to get the opposite case.
    ASSERT_TRUE(WriteBoxFile(kModelListSettings, MakeModelList({{kSysId, "Plan Box", ST_TMSS, 4, 0}})));
    SimSetSystemId(kSysId);
    SimClearTimers();
    ADTimerModeAuto = 0;
    KeepOriginEnabled = 0;
    // The tests that never call At() count from this time; the rows of PlannedRunWithinFiveMinutes
    // are distances from 10:00.
    At(10, 0);
  }
  void TearDown() override { ForgetModelList(); }

  // Today (2026-12-22, a Tuesday) at hh:mm.
  void At(int h, int m, int day = 22) { SimSetLocalTime(2026, 12, day, h, m, 0); }
  // Follows the simulated clock, so a time built before a call of At() that changes the day
  // belongs to the old day.
  word Today() { return TFDate(Now(nullptr)); }
  // The days are added to the day number before the time is packed, so no calendar arithmetic is
  // needed and -1 gives yesterday.
  dword TodayAt(int h, int m, int plusDays = 0) { return TFMake((word)(Today() + plusDays), (byte)h, (byte)m); }

  // Writes the raw record field by field, low byte first: 300 minutes is 0x012C and is stored as
  // 2C 01. Everything not set here stays 0, so the timer has no repeat, tuner or service of its
  // own.
  void AddTimer(dword start, int minutes, const char *name) {
    TYPE_TimerInfo t;
    memset(&t, 0, sizeof t);
    t.bytes[TIMER_DURATION] = (byte)minutes;
    t.bytes[TIMER_DURATION + 1] = (byte)(minutes >> 8);
    for (int i = 0; i < 4; i++) t.bytes[TIMER_START + i] = (byte)(start >> (8 * i));
    t.bytes[TIMER_ISREC] = 1;
    snprintf((char *)t.bytes + TIMER_FILENAME, TIMER_FILENAME_SIZE, "%s", name);
    ASSERT_EQ(0, TAP_Timer_Add(&t)) << name;
  }
  // Keeps the order of the simulated timer list; tests that compare by position rely on it.
  std::vector<std::string> TimerNames() {
    std::vector<std::string> out;
    for (const TYPE_TimerInfo &t : SimTimers()) out.push_back((const char *)t.bytes + TIMER_FILENAME);
    return out;
  }
  // A recording of the AutoDescramble folder with its header.
  void PutRecording(const std::string &name, dword start, word minutes) {
    // The stream only has to exist: four packet lengths of filler. Start and length, by which the
    // planner sorts and adds up, come from the ".inf" written next.
    ASSERT_TRUE(box.WriteFile(kAD + name, std::string(188 * 4, '\x47')));
    ASSERT_TRUE(box.WriteFile(kAD + name + ".inf", AdTestHeader(start, minutes)));
  }
  // Log texts without their time stamps.
  std::vector<std::string> Log() {
    std::vector<std::string> out;
    std::string all = box.ReadFile(kLogPath);
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find("\r\n", pos);
      // A last line without a line end is taken up to the end of the file; pos then lies beyond
      // the size and the loop stops.
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(pos, end - pos);
      // The stamp is taken to be two words, so the text begins after the second blank. A line with
      // fewer than two blanks is returned whole.
      size_t a = line.find(' ');
      size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
      out.push_back(b == std::string::npos ? line : line.substr(b + 1));
      pos = end + 2;
    }
    return out;
  }
  // Compares whole lines, and finds them anywhere in the log. The log keeps growing during a test,
  // so a loop that expects a line to be absent has to empty the file for each row.
  bool Logged(const std::string &text) {
    for (const std::string &l : Log()) {
      if (l == text) return true;
    }
    return false;
  }
  FlashADInfo Plan() {
    FlashADInfo p;
    // Filled with a pattern first, so that a field the call leaves unwritten shows up as 0xEE
    // bytes and cannot pass for an expected 0.
    memset(&p, 0xEE, sizeof p);
    EXPECT_EQ(1, FlashADGetInfo(&p));
    return p;
  }
};

// ---------------------------------------------------------------- slot grid
struct SlotCase {
  const char *name;
  int nowH, nowM;
  // Both in the form of HM(). An end at or before the start lies on the next day, so 03:00 to
  // 03:00 is a window of 1440 minutes.
  dword start, end;
  int preCells, postCells;  // padding in minutes
  struct {
    int plusDays, h, m, minutes;  // a timer; minutes 0 = none
  } timer;
  struct {
    int h, m, minutes;  // a running recording from today h:m; minutes 0 = none
  } recording;
  // The expected return value. With 0 the slot fields are not used for the start, which must then
  // come back as 0, and the length must be 0 as well.
  int found;
  int slotPlusDays, slotH, slotM, slotLength;
  // Length of the window as set, whatever is already past or taken: at 02:00 the window
  // 01:00-05:00 still counts 240 minutes while the best slot has 170.
  int windowLength;
};

// Lengths count five-minute cells, and the cell that ends at the window's end is not used:
// 01:00-05:00 gives the cells 01:00 to 04:50, 47 in number, so 235 minutes. At 04:00 today offers
// 04:05 to 04:50 (50 minutes) and tomorrow 01:00 to 04:00 (185), so tomorrow wins. A timer at
// 02:00 for 30 minutes with 5 + 5 padding ends at 02:30 + 5 + 3 = 02:38; its last cell is 02:35
// and the free run starts at 02:40. A running recording ending at 02:30 takes just the cell of
// 02:30, without padding or extra minutes.
static const SlotCase kSlotCases[] = {
    {"window ahead of now", 0, 30, HM(1, 0), HM(5, 0), 0, 0, {}, {}, 1, 0, 1, 0, 235, 240},
    {"now inside the window: today's rest beats tomorrow's start", 2, 0, HM(1, 0), HM(5, 0), 0, 0, {}, {}, 1, 0, 2,
     5, 170, 240},
    {"now late in the window: tomorrow's start is longer", 4, 0, HM(1, 0), HM(5, 0), 0, 0, {}, {}, 1, 1, 1, 0, 185,
     240},
    {"equal runs today and tomorrow: the earlier wins", 2, 55, HM(1, 0), HM(5, 5), 0, 0, {}, {}, 1, 0, 3, 0, 120,
     245},
    {"window passed today: all of it tomorrow", 12, 0, HM(1, 0), HM(5, 0), 0, 0, {}, {}, 1, 1, 1, 0, 235, 240},
    {"window across midnight", 12, 0, HM(23, 0), HM(5, 0), 0, 0, {}, {}, 1, 0, 23, 0, 355, 360},
    {"window across midnight, now in its first part", 23, 30, HM(23, 0), HM(5, 0), 0, 0, {}, {}, 1, 0, 23, 35, 320,
     360},
    {"equal start and end span midnight", 0, 30, HM(3, 0), HM(3, 0), 0, 0, {}, {}, 1, 0, 3, 0, 1435, 1440},
    {"timer with padding splits the window", 0, 30, HM(1, 0), HM(5, 0), 5, 5, {0, 2, 0, 30}, {}, 1, 0, 2, 40, 135,
     240},
    {"timer without padding still takes three minutes more", 0, 30, HM(1, 0), HM(5, 0), 0, 0, {0, 3, 0, 57}, {}, 1,
     0, 1, 0, 120, 240},
    {"timer tomorrow", 12, 0, HM(1, 0), HM(5, 0), 0, 0, {1, 3, 0, 60}, {}, 1, 1, 1, 0, 120, 240},
    {"timer covering the whole window", 0, 30, HM(1, 0), HM(5, 0), 0, 0, {0, 0, 50, 300}, {}, 0, 0, 0, 0, 0, 240},
    {"running recording, no padding", 0, 30, HM(1, 0), HM(5, 0), 10, 10, {}, {1, 30, 60}, 1, 0, 2, 35, 140, 240},
};

TEST_F(ADTest, GridFindsTheLongestFreeRunOfTheWindow) {
  for (const SlotCase &c : kSlotCases) {
    SCOPED_TRACE(c.name);
    // The rows share one box, so timers, the running recording and the log of the row before are
    // removed first; a leftover timer would split the next window.
    SimClearTimers();
    SimSetRecording(0, nullptr, 0, 0);
    box.WriteFile(kLogPath, "");
    // Has to precede the timer and the recording, whose start times are built from the clock's
    // day.
    At(c.nowH, c.nowM);
    SimSetTimerPadding((byte)c.preCells, (byte)c.postCells);
    if (c.timer.minutes) AddTimer(TodayAt(c.timer.h, c.timer.m, c.timer.plusDays), c.timer.minutes, "Film");
    if (c.recording.minutes) {
      dword s = TodayAt(c.recording.h, c.recording.m);
      SimSetRecording(0, "/mnt/hd/DataFiles/Live.rec", s, AddTime(s, c.recording.minutes));
    }
    // Values no plan could give, so that the row without a free slot proves that both outputs are
    // written with 0 and not merely left alone.
    dword start = 0xDEADBEEF;
    int length = -7;
    EXPECT_EQ(c.found, ADBuildTimerSlotList(c.start, c.end, &start, &length));
    EXPECT_EQ(c.found ? TodayAt(c.slotH, c.slotM, c.slotPlusDays) : 0u, start);
    EXPECT_EQ(c.slotLength, length);
    EXPECT_EQ(c.windowLength, ADWindowLength(c.start, c.end));
    // Checked in both directions: the message must appear when nothing is free and must be missing
    // when a slot was found.
    EXPECT_EQ(c.found == 0, Logged("No free slot found"));
  }
}

// Reads single cells of the grid. A cell's index is the minute of the day divided by five, with
// 288 added for tomorrow: 02:55 is 175 / 5 = 35. For this window, which lies within one day, the
// part up to and including the current slot is moved to tomorrow, so 01:00 to 02:00 are free today
// and window cells tomorrow, while 02:05 is the other way round.
TEST_F(ADTest, GridCellsOfTimerPaddingAndCurrentSlot) {
  struct CellCase {
    const char *name;
    int cell;
    int32_t value;
  };
  // Window 01:00-05:00 at 02:00; a timer 03:00 for 30 minutes, 5 + 5 padding.
  static const CellCase kCells[] = {
      {"00:55 before the window", 11, ADSLOT_Free},
      {"01:00 is gone today", 12, ADSLOT_Free},
      {"02:00, the current slot, is gone today", 24, ADSLOT_Free},
      {"02:05 today", 25, ADSLOT_Window},
      {"02:50 today, before the padding", 34, ADSLOT_Window},
      {"02:55, pre-padding", 35, ADSLOT_Taken},
      {"03:35, post-padding and three minutes", 43, ADSLOT_Taken},
      {"03:40 free again", 44, ADSLOT_Window},
      {"04:50 last window slot", 58, ADSLOT_Window},
      {"04:55 ends at the window end: not used", 59, ADSLOT_Free},
      {"tomorrow 01:00", 288 + 12, ADSLOT_Window},
      {"tomorrow 02:00", 288 + 24, ADSLOT_Window},
      {"tomorrow 02:05 is today's", 288 + 25, ADSLOT_Free},
      {"last cell", 575, ADSLOT_Free},
  };
  At(2, 0);
  SimSetTimerPadding(5, 5);
  AddTimer(TodayAt(3, 0), 30, "Film");
  dword start = 0;
  int length = 0;
  // Fills FiveMinArray, which the loop below reads; any later call of the planner would overwrite
  // it.
  ASSERT_EQ(1, ADBuildTimerSlotList(HM(1, 0), HM(5, 0), &start, &length));
  for (const CellCase &c : kCells) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value, FiveMinArray[c.cell]);
  }
  EXPECT_EQ(TodayAt(3, 40), start);  // 03:40-04:50 (75') beats 02:05-02:50 (50') and tomorrow (65')
  EXPECT_EQ(75, length);
}

// A timer that lies partly outside the two days still takes the cells inside them. Yesterday's
// runs from 23:00 for 200 minutes plus three, to 02:23 today, and takes the cells from 0 through
// 28; tomorrow's begins at 23:50 and is cut at cell 575, the last one of the grid.
TEST_F(ADTest, TimersOutsideTheGridAreSkipped) {
  At(0, 30);
  SimSetTimerPadding(0, 0);
  AddTimer(TodayAt(23, 0, -1), 200, "Yesterday");  // reaches into today 02:23
  AddTimer(TodayAt(23, 50, 1), 60, "Tomorrow night");  // past the grid's end
  dword start = 0;
  int length = 0;
  ASSERT_EQ(1, ADBuildTimerSlotList(HM(1, 0), HM(5, 0), &start, &length));
  EXPECT_EQ(TodayAt(2, 25), start);  // the cell of 02:23 is the last one taken
  // From 02:25 through the cell of 04:50 there are 30 cells, so 150 minutes.
  EXPECT_EQ(150, length);
  EXPECT_EQ(ADSLOT_Taken, FiveMinArray[575]);
  EXPECT_EQ(ADSLOT_Taken, FiveMinArray[0]);
}

// An end far beyond tomorrow must be cut to the grid and not carried past its last cell. The
// recording takes everything from 03:00 (cell 36) on, which leaves 01:00 to 02:55, 24 cells or 120
// minutes.
TEST_F(ADTest, RecordingWithAFarEndTakesTheRestOfTheGrid) {
  At(0, 30);
  // A slot record whose end lies at the end of the TF range.
  SimSetRecording(1, "/mnt/hd/DataFiles/Live.rec", TodayAt(3, 0), 0xFFFF173B);
  dword start = 1;
  int length = 1;
  ASSERT_EQ(1, ADBuildTimerSlotList(HM(1, 0), HM(5, 0), &start, &length));
  EXPECT_EQ(TodayAt(1, 0), start);
  EXPECT_EQ(120, length);
  EXPECT_EQ(ADSLOT_Taken, FiveMinArray[36]);
  EXPECT_EQ(ADSLOT_Taken, FiveMinArray[575]);
  // The slot is emptied again, so the recording does not outlast the test that set it.
  SimSetRecording(1, nullptr, 0, 0);
}

// The exception is chosen when the settings are loaded, by the time of that moment, and the
// planner then gets it as an ordinary window. An hour's window gives 55 minutes, since its last
// cell is not used.
TEST_F(ADTest, WeekdayExceptionOfTheSettingsIsThePlannedWindow) {
  // 2026-12-22 is a Tuesday: the platform's weekday 1, day number 2.
  ASSERT_TRUE(box.WriteFile("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.ini",
                            "AutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n"
                            "AutoDescrambleTimeStart2=1300\r\nAutoDescrambleTimeEnd2=1400\r\n"
                            "AutoDescrambleTimeStart3=0200\r\nAutoDescrambleTimeEnd3=0300\r\n"));
  struct DayCase {
    const char *name;
    int h, m;
    int plusDays, slotH, slotM, length;
  };
  static const DayCase kCases[] = {
      {"before today's exception", 9, 0, 0, 13, 0, 55},
      {"after it: tomorrow's exception", 15, 0, 1, 2, 0, 55},
  };
  for (const DayCase &c : kCases) {
    SCOPED_TRACE(c.name);
    // The clock is set before the settings are read: at 09:00 today's exception from 13:00 is
    // still ahead, at 15:00 it is over and the one of day 3 applies.
    At(c.h, c.m);
    LoadINI();
    dword start = 0;
    int length = 0;
    ASSERT_EQ(1, ADBuildTimerSlotList(AutoDescrambleTimeStart, AutoDescrambleTimeEnd, &start, &length));
    EXPECT_EQ(TodayAt(c.slotH, c.slotM, c.plusDays), start);
    EXPECT_EQ(c.length, length);
  }
  ADTimerModeAuto = 0;
  KeepOriginEnabled = 0;
}

// ---------------------------------------------------------------- choosing recordings
struct Rec {
  // The table order is not the expected order: a manual plan sorts by the start time, an automatic
  // one keeps the order of the directory.
  const char *name;
  int startH;  // today
  int minutes;
};
struct ChoiceCase {
  const char *name;
  int autoMode;
  // The slot length limits the sum of the chosen recordings; the window length only decides
  // whether a skipped recording is also warned about.
  int slotLength, windowLength;
  std::vector<Rec> recs;
  std::vector<std::string> chosen;
  // Minutes of the chosen recordings alone; skipped ones add nothing.
  int total;
  // They must appear in this order, but other lines may stand between them.
  std::vector<std::string> lines;  // log lines expected
};

// A recording is taken while the sum stays below the slot length. In the first row B gives 50, C
// would make 150 and is skipped, A makes 80 and still fits below 100. In automatic mode A gives 60
// and B would make 110, which ends the search, so C is not tried although 70 would fit. With a
// slot of 90, 40 + 50 reaches the limit and is refused. In the last row the 50-minute recording is
// accepted although the window has 45 minutes; the one of 70 is skipped and warned about.
static const ChoiceCase kChoiceCases[] = {
    {"manual: by start, a later shorter one still fits", 0, 100, 240,
     {{"A.rec", 20, 30}, {"B.rec", 8, 50}, {"C.rec", 12, 100}},
     {"B.rec", "A.rec"}, 80,
     {"AD: 'B.rec' (50') added to the list", "AD: 'C.rec' (100') skipped due to slot constraints",
      "AD: 'A.rec' (30') added to the list"}},
    {"automatic: directory order, the first misfit ends it", 1, 100, 240,
     {{"A.rec", 20, 60}, {"B.rec", 8, 50}, {"C.rec", 12, 10}},
     {"A.rec"}, 60,
     {"AD: 'A.rec' (60') added to the list", "AD: 'B.rec' (50') skipped due to slot constraints",
      "AD: no other file can be processed due to AD automatic mode"}},
    {"a total equal to the slot length is skipped", 0, 90, 240,
     {{"A.mpg", 8, 40}, {"B.mpg", 9, 50}},
     {"A.mpg"}, 40,
     {"AD: 'A.mpg' (40') added to the list", "AD: 'B.mpg' (50') skipped due to slot constraints"}},
    {"longer than the window: warned", 0, 60, 45,
     {{"Long.rec", 8, 50}, {"Longer.rec", 9, 70}},
     {"Long.rec"}, 50,
     {"AD: 'Longer.rec' (70') skipped due to slot constraints",
      "AD: WARNING: the above file is longer than the allowed AD time slot (45')!"}},
};

TEST_F(ADTest, RecordingsAreChosenToFitTheSlot) {
  for (const ChoiceCase &c : kChoiceCases) {
    SCOPED_TRACE(c.name);
    // The whole folder is made anew, or recordings of the row before would be chosen as well.
    RemoveTree(box.Host("/mnt/hd/DataFiles/AutoDescramble"));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/AutoDescramble"));
    box.WriteFile(kLogPath, "");
    for (const Rec &r : c.recs) PutRecording(r.name, TodayAt(r.startH, 0), (word)r.minutes);
    ADTimerModeAuto = c.autoMode;
    static FlashADInfo plan;
    memset(&plan, 0, sizeof plan);
    // Preset to a value no sum can have, so the total must really be written by the call.
    int total = -1;
    ADGetFolderDetails(&plan, c.slotLength, c.windowLength, &total);
    std::vector<std::string> chosen;
    for (int i = 0; i < plan.FileCount; i++) chosen.push_back(plan.FileNames[i]);
    EXPECT_EQ(c.chosen, chosen);
    EXPECT_EQ(c.total, total);
    std::vector<std::string> log = Log();
    size_t at = 0;
    // The position moves forward only, so each expected line is looked for from the place of the
    // one before it; reaching the end means it is missing or came too early.
    for (const std::string &want : c.lines) {
      while (at < log.size() && log[at] != want) at++;
      EXPECT_LT(at, log.size()) << "missing or out of order: " << want;
    }
    // The folder search may change the current directory; the caller must find it at the root
    // again.
    EXPECT_EQ("/", SimCurrentDir());
  }
}

// Each recording has two minutes and the slot 1000, so the number of names and not the time ends
// the list. The starts are one minute apart in the order of the names, which makes Film50 the last
// in a manual plan and the one left out.
TEST_F(ADTest, AtMostFiftyRecordingsAreChosen) {
  for (int i = 0; i < 51; i++) {
    char name[32];
    snprintf(name, sizeof name, "Film%02d.rec", i);
    PutRecording(name, TodayAt(0, i), 2);
  }
  static FlashADInfo plan;
  memset(&plan, 0, sizeof plan);
  int total = 0;
  ADGetFolderDetails(&plan, 1000, 1000, &total);
  EXPECT_EQ(50, plan.FileCount);
  EXPECT_EQ(100, total);
  // The last of the fifty places, index 49, must be filled.
  EXPECT_STREQ("Film49.rec", plan.FileNames[49]);
  EXPECT_FALSE(Logged("AD: 'Film50.rec' (2') added to the list"));
}

// Only Good.rec has all that is needed. One entry lacks the ".inf" from which start and length are
// read, the other is a folder whose name merely looks like a recording. Neither may count in the
// total.
TEST_F(ADTest, FoldersAndRecordingsWithoutHeaderAreLeftOut) {
  PutRecording("Good.rec", TodayAt(8, 0), 30);
  ASSERT_TRUE(box.WriteFile(std::string(kAD) + "NoHeader.rec", std::string(188, '\x47')));
  ASSERT_TRUE(box.MakeDir(std::string(kAD) + "Folder.rec"));
  static FlashADInfo plan;
  memset(&plan, 0, sizeof plan);
  int total = 0;
  ADGetFolderDetails(&plan, 200, 240, &total);
  ASSERT_EQ(1, plan.FileCount);
  EXPECT_STREQ("Good.rec", plan.FileNames[0]);
  EXPECT_EQ(30, total);
  // Entries that are passed over must give back their memory and close their files just like
  // chosen ones.
  EXPECT_EQ(0, SimLiveHeapBlocks());
  EXPECT_EQ(0u, SimOpenFileCount());
}

// A missing folder counts as an empty one: no names, a total of 0 and no failure. ADCreateTimer
// therefore still returns 1, with no plan set.
TEST_F(ADTest, MissingFolderChoosesNothing) {
  ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd/DataFiles/AutoDescramble")));
  static FlashADInfo plan;
  memset(&plan, 0, sizeof plan);
  int total = -1;
  ADGetFolderDetails(&plan, 200, 240, &total);
  EXPECT_EQ(0, plan.FileCount);
  EXPECT_EQ(0, total);
  EXPECT_EQ("/", SimCurrentDir());
  EXPECT_EQ(1, ADCreateTimer(HM(1, 0), HM(5, 0), 1));
  EXPECT_EQ(0u, Plan().StartTime);
}

// ---------------------------------------------------------------- firmware plan against Caskwarden timer
TEST_F(ADTest, FirmwarePlanAndCaskwardenTimer) {
  struct PlanCase {
    const char *name;
    int mode, autoMode, keepOrigin;
    bool caskIni;
    // expectations
    int planStartH, planDuration, fileCount, automode, deleteOriginal;
    bool caskTimer;
  };
  static const PlanCase kCases[] = {
      {"firmware, listed files", 1, 0, 0, true, 1, 81, 2, 0, 1, false},
      {"firmware, keep the originals", 1, 0, 1, false, 1, 81, 2, 0, 0, false},
      {"firmware, automatic mode drops the list", 1, 1, 0, false, 1, 81, 0, 1, 1, false},
      {"Caskwarden timer, settings file present", 2, 0, 0, true, 0, 0, 0, 0, 0, true},
      {"Caskwarden timer without settings file", 2, 0, 0, false, 0, 0, 0, 0, 0, true},
  };
  for (const PlanCase &c : kCases) {
    SCOPED_TRACE(c.name);
    SimClearTimers();
    // Clears the plan of the row before, so that the rows of mode 2 do not find an old firmware
    // plan by accident.
    memset(SimFwAutoDecBlock(), 0, FLASHAD_BLOCK_SIZE);
    RemoveTree(box.Host("/mnt/hd/ProgramFiles/Settings/Caskwarden"));
    if (c.caskIni) {
      ASSERT_TRUE(box.WriteFile(kCaskIni, "NextScanTime=12345678\r\nAutoDescrambleTimeStart=0100\r\n"));
    }
    RemoveTree(box.Host("/mnt/hd/DataFiles/AutoDescramble"));
    // Stored with the later recording first; the expected list has Doku before Krimi, because the
    // manual plan sorts by start.
    PutRecording("Krimi.rec", TodayAt(9, 0), 50);
    PutRecording("Doku.rec", TodayAt(8, 0), 30);
    At(12, 0);
    SimSetTimerPadding(0, 0);
    AddTimer(TodayAt(20, 15, 0), 90, "Abendfilm");
    AddTimer(TodayAt(6, 0, 1), 30, "Caskwarden");  // an earlier plan of mode 2
    ADTimerModeAuto = c.autoMode;
    KeepOriginEnabled = c.keepOrigin;

    ASSERT_EQ(1, ADCreateTimer(HM(1, 0), HM(5, 0), c.mode));
    dword start = TodayAt(1, 0, 1);
    FlashADInfo p = Plan();
    std::vector<std::string> names = TimerNames();
    if (c.caskTimer) {
      EXPECT_EQ(0u, p.StartTime);
      EXPECT_EQ(0, p.Duration);
      ASSERT_EQ(2u, names.size());
      EXPECT_EQ("Abendfilm", names[0]);
      EXPECT_EQ("Caskwarden", names[1]);
      // New timers are appended, and the old one of this name is gone, so the planned run is the
      // second entry behind "Abendfilm".
      const TYPE_TimerInfo t = SimTimers()[1];
      EXPECT_EQ(81, t.bytes[TIMER_DURATION] | t.bytes[TIMER_DURATION + 1] << 8);
      dword ts = 0;
      for (int i = 0; i < 4; i++) ts |= (dword)t.bytes[TIMER_START + i] << (8 * i);
      EXPECT_EQ(start, ts);
      EXPECT_EQ(1, t.bytes[TIMER_ISREC]);
      EXPECT_EQ(0, t.bytes[TIMER_TUNER] | t.bytes[TIMER_RECTYPE] | t.bytes[TIMER_RESERVED2] |
                       t.bytes[TIMER_SERVICE] | t.bytes[TIMER_SERVICE + 1] | t.bytes[TIMER_REPEAT]);
    } else {
      EXPECT_EQ(start, p.StartTime);
      EXPECT_EQ(AddTime(start, c.planDuration), p.EndTime);
      EXPECT_EQ(c.planDuration, p.Duration);
      // In automatic mode the list is left empty, yet the duration is still the one worked out
      // from the recordings.
      EXPECT_EQ(c.fileCount, p.FileCount);
      EXPECT_EQ((dword)c.automode, p.AutoMode);
      EXPECT_EQ((dword)c.deleteOriginal, p.DeleteOriginal);
      EXPECT_EQ(1, p.Bit24);
      EXPECT_EQ(0, p.Bit31);
      EXPECT_EQ(0u, p.Bits16to18);
      EXPECT_EQ(0, p.Bits19to22);
      if (c.fileCount) {
        EXPECT_STREQ("Doku.rec", p.FileNames[0]);
        EXPECT_STREQ("Krimi.rec", p.FileNames[1]);
      }
      EXPECT_EQ(std::vector<std::string>{"Abendfilm"}, names);  // Caskwarden's timer removed
    }
    char nextScan[64];
    // The settings file gets the start of the run as eight hex digits, or zeros when the firmware
    // does the work. This also replaces the earlier value, so no old scan time survives a change
    // of mode.
    snprintf(nextScan, sizeof nextScan, "NextScanTime=%08x", c.caskTimer ? (unsigned)start : 0u);
    if (c.caskIni) {
      EXPECT_NE(std::string::npos, box.ReadFile(kCaskIni).find(nextScan)) << box.ReadFile(kCaskIni);
    } else {
      // A missing settings file must not be created by the planner.
      EXPECT_FALSE(box.Exists(kCaskIni));
    }
    EXPECT_TRUE(Logged("AD: Largest available slot = 235 minutes"));
    EXPECT_TRUE(Logged("AD: Timer set to 2026-12-23 01:00, 81 minutes"));
    // The planned run shows as A from its start cell through its end cell.
    for (int cell = 288 + 12; cell <= 288 + 12 + 81 / 5; cell++) {
      ASSERT_EQ(ADSLOT_Planned, FiveMinArray[cell]) << cell;
    }
    // 01:00 plus 81 minutes is 02:21, which lies in the cell of 02:20 (288 + 12 + 16). The next
    // cell, 02:25, must still be plain window.
    EXPECT_EQ(ADSLOT_Window, FiveMinArray[288 + 12 + 81 / 5 + 1]);
    EXPECT_EQ("/", SimCurrentDir());
  }
  ADTimerModeAuto = 0;
  KeepOriginEnabled = 0;
}

// The AutoDescramble folder is empty here. Planning still succeeds, but both modes must first
// remove an earlier plan in either place, or the receiver would start a run with nothing to do.
TEST_F(ADTest, NothingToDecryptLeavesNoPlan) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    SimClearTimers();
    AddTimer(TodayAt(6, 0, 1), 30, "Caskwarden");
    FlashADInfo old;
    memset(&old, 0, sizeof old);
    old.StartTime = TodayAt(1, 0, 1);
    old.Duration = 20;
    ASSERT_EQ(1, FlashADSetInfo(&old));
    ASSERT_EQ(1, ADCreateTimer(HM(1, 0), HM(5, 0), mode));
    EXPECT_EQ(0u, Plan().StartTime);
    EXPECT_TRUE(TimerNames().empty());
  }
}

TEST_F(ADTest, UnsupportedReceiver) {
  // The list written by SetUp has to be forgotten too, or the new model type would not be seen.
  ForgetModelList();
  ASSERT_TRUE(WriteBoxFile(kModelListSettings, MakeModelList({{kSysId, "HD Box", ST_TF7k7HDPVR, 4, 0}})));
  PutRecording("Krimi.rec", TodayAt(9, 0), 50);
  AddTimer(TodayAt(6, 0, 1), 30, "Caskwarden old");
  // The firmware schedule cannot be cleared: mode 1 fails before planning.
  EXPECT_EQ(0, ADCreateTimer(HM(1, 0), HM(5, 0), 1));
  // The old timer is removed even though the call fails, and its name only starts with
  // "Caskwarden"; the match is not on the whole name.
  EXPECT_TRUE(TimerNames().empty());
  // The missing line shows that the slot search was not reached.
  EXPECT_FALSE(Logged("AD: Largest available slot = 235 minutes"));
  // Caskwarden does not need it.
  EXPECT_EQ(1, ADCreateTimer(HM(1, 0), HM(5, 0), 2));
  EXPECT_EQ(std::vector<std::string>{"Caskwarden"}, TimerNames());
}

// ---------------------------------------------------------------- planned run near now
TEST_F(ADTest, PlannedRunWithinFiveMinutes) {
  struct NearCase {
    const char *name;
    int planH, planM;  // today; -1: no plan
    int expected;
    const char *line;
  };
  static const NearCase kCases[] = {
      {"four minutes ahead", 10, 4, 1, "Time diff to next AD Timer = 4'"},
      {"five minutes ahead", 10, 5, 0, "Time diff to next AD Timer = 5'"},
      {"four minutes ago", 9, 56, 1, "Time diff to next AD Timer = 4'"},
      {"at once", 10, 0, 1, "Time diff to next AD Timer = 0'"},
      {"no plan", -1, 0, 0, nullptr},
  };
  for (const NearCase &c : kCases) {
    SCOPED_TRACE(c.name);
    box.WriteFile(kLogPath, "");
    FlashADInfo p;
    memset(&p, 0, sizeof p);
    if (c.planH >= 0) p.StartTime = TodayAt(c.planH, c.planM);
    ASSERT_EQ(1, FlashADSetInfo(&p));
    EXPECT_EQ(c.expected, isADTimeFrame());
    if (c.line) {
      EXPECT_TRUE(Logged(c.line));
    } else {
      // Without a plan the emptied log may hold at most one empty line.
      EXPECT_TRUE(Log().size() <= 1 && (Log().empty() || Log()[0].empty()));
    }
  }
}

// ---------------------------------------------------------------- Caskwarden's window
TEST_F(ADTest, CaskwardenWindowAndItsExceptions) {
  struct CaskCase {
    const char *name;
    const char *ini;  // null: no file
    int h, m;
    dword start, end;
    const char *line;  // null: no exception line
  };
  // 2026-12-22 is a Tuesday: day number 2, tomorrow 3.
  static const CaskCase kCases[] = {
      {"general window", "AutoDescrambleTimeStart=0230\r\nAutoDescrambleTimeEnd=0615\r\n", 10, 0, HM(2, 30),
       HM(6, 15), nullptr},
      {"today's exception still ahead", "AutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n"
       "AutoDescrambleTimeStart2=2200\r\nAutoDescrambleTimeEnd2=2330\r\n", 10, 0, HM(22, 0), HM(23, 30),
       "AD: using exception for day 2: 1600 - 171e"},
      {"today's passed, tomorrow's applies", "AutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n"
       "AutoDescrambleTimeStart2=0900\r\nAutoDescrambleTimeStart3=0300\r\n", 10, 0, HM(3, 0), HM(5, 0),
       "AD: using exception for day 3: 0300 - 0500"},
      {"today's passed, tomorrow has none", "AutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n"
       "AutoDescrambleTimeStart2=0900\r\nAutoDescrambleTimeEnd2=0930\r\n", 10, 0, HM(1, 0), HM(5, 0), nullptr},
      {"no settings file", nullptr, 10, 0, HM(7, 7), HM(8, 8), nullptr},
  };
  for (const CaskCase &c : kCases) {
    SCOPED_TRACE(c.name);
    RemoveTree(box.Host("/mnt/hd/ProgramFiles/Settings/Caskwarden"));
    if (c.ini) {
      ASSERT_TRUE(box.WriteFile(kCaskIni, c.ini));
    }
    box.WriteFile(kLogPath, "");
    At(c.h, c.m);
    // Preset to times that no settings file of the table contains: they must survive when there is
    // no file and be replaced when there is one.
    AutoDescrambleTimeStart = HM(7, 7);
    AutoDescrambleTimeEnd = HM(8, 8);
    ADTimerModeAuto = 1;
    LoadCaskwardenINI();
    EXPECT_EQ(c.start, AutoDescrambleTimeStart);
    EXPECT_EQ(c.end, AutoDescrambleTimeEnd);
    // Reading the file switches automatic mode off; without a file the mode stays as it was.
    EXPECT_EQ(c.ini ? 0 : 1, ADTimerModeAuto);
    // Searches for part of a line, so an exception for any day is noticed, not just one particular
    // text.
    bool anyException = false;
    for (const std::string &l : Log()) anyException = anyException || l.find("using exception") != std::string::npos;
    if (c.line) {
      EXPECT_TRUE(Logged(c.line));
    } else {
      EXPECT_FALSE(anyException);
    }
    EXPECT_EQ("/", SimCurrentDir());
  }
  ADTimerModeAuto = 0;
}

// ---------------------------------------------------------------- the log picture
TEST_F(ADTest, SlotPictureInTheLog) {
  PutRecording("Krimi.rec", TodayAt(9, 0), 50);
  At(12, 0);
  SimSetTimerPadding(0, 0);
  AddTimer(TodayAt(20, 0), 55, "Abendfilm");  // 20:00 through the cell of 20:58
  ASSERT_EQ(1, ADCreateTimer(HM(1, 0), HM(5, 0), 1));
  std::vector<std::string> log = Log();
  std::vector<std::string> picture;
  for (size_t i = 0; i < log.size(); i++) {
    // Picks the picture lines by their form, two digits followed by "h:".
    if (log[i].size() > 4 && log[i][2] == 'h' && log[i][3] == ':') picture.push_back(log[i]);
  }
  ASSERT_EQ(8u, picture.size());
  const std::string dots(12, '.');
  const std::string allDots = dots + " " + dots + " " + dots + " " + dots + " " + dots + " " + dots;
  static const char *const kHours[] = {"00h: ", "06h: ", "12h: ", "18h: ", "24h: ", "30h: ", "36h: ", "42h: "};
  for (int i = 0; i < 8; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(0u, picture[i].find(kHours[i]));
    // Five characters of label, 72 cells and five blanks between the six hours make 82.
    EXPECT_EQ(5u + 6 * 12 + 5, picture[i].size());
  }
  EXPECT_EQ("00h: " + allDots, picture[0]);
  // Twenty hundred hours is the third group of this line: 55 minutes and the three extra ones end
  // at 20:58, which fills all twelve cells.
  EXPECT_EQ("18h: " + dots + " " + dots + " tttttttttttt " + dots + " " + dots + " " + dots, picture[1 + 2]);
  // Tomorrow 01:00-04:50 is window; the 51-minute run covers 01:00 through 01:51.
  EXPECT_EQ("24h: " + dots + " AAAAAAAAAAAC CCCCCCCCCCCC CCCCCCCCCCCC CCCCCCCCCCC. " + dots, picture[4]);
  EXPECT_EQ("30h: " + allDots, picture[5]);
  size_t legend = 0;
  while (legend < log.size() && log[legend] != picture[7]) legend++;
  // The legend must follow directly after the last picture line, so both that line and one behind
  // it have to exist.
  ASSERT_LT(legend + 1, log.size());
  EXPECT_EQ("C=AD core time, t=timer, A=AD timer", log[legend + 1]);
}

}  // namespace
