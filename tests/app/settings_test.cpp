// Settings: the file a first start writes, clamping and write-back, keys the
// program reads but never writes, and the weekday exceptions of the
// auto-descramble window (against the simulator's clock).
#include <gtest/gtest.h>

#include <string>

#include "app/Morvantide.h"
#include "app/Settings.h"
#include "osd/OSD.h"
#include "sim/host.h"
#include "tests/app/app_fixture.h"

static const char kIni[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.ini";

class SettingsTest : public AppBoxTest {};

// True when text holds line as a whole line ending in CR LF.
static bool HasLine(const std::string &text, const std::string &line) {
  return text.compare(0, line.size() + 2, line + "\r\n") == 0 ||
         text.find("\n" + line + "\r\n") != std::string::npos;
}

// Every saved key in its order with its default, nothing else.
TEST_F(SettingsTest, FirstStartWritesCompleteDefaultFile) {
  SimSetLocalTime(2026, 12, 23, 12, 0, 0);
  CreateSettingsDir();  // start-up makes the folder before the settings are read
  LoadINI();
  EXPECT_EQ(ReadFile(kIni),
            "OsdX=50\r\nOsdY=50\r\nBarColor=ffffff00\r\nTextColor=ffffffff\r\n"
            "Transparency=255\r\nInfoKey=65559\r\nQuorrel=0\r\n"
            "AutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n"
            "IgnoreCryptedPacketsStartms=3000\r\nIgnoreCryptedPacketsms=500\r\n"
            "RemoveOrphanedFiles=0\r\nScanOnlyTopDir=0\r\nADFCEnabled=0\r\n"
            "ADFCMaxTries=3\r\nADFCMaxTimeDiff=60\r\nADTimerModeAuto=0\r\n");
  EXPECT_EQ(AutoDescrambleTimeStart, 0x0100u);
  EXPECT_EQ(AutoDescrambleTimeEnd, 0x0500u);
  EXPECT_EQ(AutoDescrambleWeekday, -1);
  EXPECT_EQ(FixFileNames, 1);
  // The window is configured from the settings.
  EXPECT_EQ(OsdX, 50);
  EXPECT_EQ(BarColor, 0xFFFFFF00u);
}

// Values read from a file: clamped, defaulted when malformed, and the saved
// ones written back as read.
TEST_F(SettingsTest, ValuesAreClampedAndWrittenBack) {
  struct Case {
    const char *name;
    const char *line;      // the key's line in the file
    const char *expected;  // the same key's line after the write-back, "" if not written
    int (*read)(void);
    long long value;
  };
  static const Case kCases[] = {
      {"transparency above range", "Transparency=300", "Transparency=255",
       [] { return (int)vTransparency; }, 255},
      {"info key below range", "InfoKey=5", "InfoKey=65536", [] { return InfoKey; }, 0x10000},
      {"info key above range", "InfoKey=70000", "InfoKey=65632", [] { return InfoKey; }, 0x10060},
      {"negative x", "OsdX=-5", "OsdX=0", [] { return vOsdX; }, 0},
      {"letters give the default", "OsdX=abc", "OsdX=50", [] { return vOsdX; }, 50},
      {"blank value gives the default", "OsdY= 7", "OsdY=50", [] { return vOsdY; }, 50},
      {"trailing letter gives the default", "ADFCMaxTries=7x", "ADFCMaxTries=3",
       [] { return ADFCMaxTries; }, 3},
      {"tries below range", "ADFCMaxTries=0", "ADFCMaxTries=1", [] { return ADFCMaxTries; }, 1},
      {"time diff above range", "ADFCMaxTimeDiff=9999", "ADFCMaxTimeDiff=600",
       [] { return ADFCMaxTimeDiff; }, 600},
      {"quorrel above range", "Quorrel=7", "Quorrel=2", [] { return QuorrelEnabled; }, 2},
      {"on/off above range", "ADFCEnabled=9", "ADFCEnabled=1", [] { return ADFCEnabled; }, 1},
      {"short hex colour", "BarColor=ff00ff", "BarColor=00ff00ff",
       [] { return (int)vBarColor; }, 0x00ff00ff},
      {"unsaved key is only read", "TrimwellEnabled=5", "", [] { return TrimwellEnabled; }, 2},
      {"unsaved on/off", "FixFileNames=0", "", [] { return FixFileNames; }, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ResetSettingsGlobals();
    WriteFile(kIni, std::string(c.line) + "\r\n");
    SimSetLocalTime(2026, 12, 23, 12, 0, 0);
    LoadINI();
    EXPECT_EQ(c.read(), (int)c.value);
    std::string text = ReadFile(kIni);
    if (c.expected[0]) {
      EXPECT_TRUE(HasLine(text, c.expected)) << text;
      if (std::string(c.line) != c.expected) {
        EXPECT_EQ(text.find(c.line), std::string::npos) << text;
      }
    } else {
      // Read but never written: the user's line stays as it was, once.
      EXPECT_EQ(text.find(c.line), 0u) << text;
      EXPECT_EQ(text.find(c.line, 1), std::string::npos) << text;
    }
  }
}

// Comments, unknown keys and unsaved keys survive the write-back.
TEST_F(SettingsTest, UnknownAndUnsavedKeysSurvive) {
  const std::string original =
      "; my settings\r\nStateDebug=1\r\nSomethingElse=keep me\r\nKeepOrigNav=1\r\nOsdX=100\r\n";
  WriteFile(kIni, original);
  SimSetLocalTime(2026, 12, 23, 12, 0, 0);
  LoadINI();
  EXPECT_EQ(StateDebug, 1);
  EXPECT_EQ(KeepOrigNav, 1);
  EXPECT_EQ(vOsdX, 100);
  std::string text = ReadFile(kIni);
  EXPECT_EQ(text.find(original), 0u) << text;
  // Keys missing from an existing file are added; the window times default to
  // 00:00 then, not to the 01:00/05:00 of a first start.
  EXPECT_NE(text.find("\r\nAutoDescrambleTimeStart=0000\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nAutoDescrambleTimeEnd=0000\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nInfoKey=65559\r\n"), std::string::npos) << text;
}

// Window times and the weekday exceptions. 2026-12-23 is a Wednesday, platform
// weekday 2 (Monday is 0), so today's exception keys end in 3, tomorrow's in 4.
TEST_F(SettingsTest, WeekdayExceptions) {
  struct Case {
    const char *name;
    const char *file;
    int hour, minute;
    dword start, end;
    int weekday;
    const char *writtenStart;  // key=value line written for the start time
    const char *writtenEnd;
  };
  static const char kGeneral[] = "AutoDescrambleTimeStart=0100\r\nAutoDescrambleTimeEnd=0500\r\n";
  static const Case kCases[] = {
      {"general time 2230", "AutoDescrambleTimeStart=2230\r\nAutoDescrambleTimeEnd=2359\r\n", 12,
       0, 0x161E, 0x173B, -1, "AutoDescrambleTimeStart=2230", "AutoDescrambleTimeEnd=2359"},
      {"minute above 59 is kept", "AutoDescrambleTimeStart=0175\r\nAutoDescrambleTimeEnd=0500\r\n",
       0, 30, 0x014B, 0x0500, -1, "AutoDescrambleTimeStart=0175", "AutoDescrambleTimeEnd=0500"},
      {"today's exception before its start", "AutoDescrambleTimeStart3=0200\r\n", 1, 30, 0x0200,
       0x0500, 3, "AutoDescrambleTimeStart3=0200", "AutoDescrambleTimeEnd3=0500"},
      {"today's exception after its start, no key tomorrow", "AutoDescrambleTimeStart3=0200\r\n",
       3, 0, 0x0100, 0x0500, -1, "AutoDescrambleTimeStart=0100", "AutoDescrambleTimeEnd=0500"},
      {"tomorrow's exception", "AutoDescrambleTimeStart3=0200\r\nAutoDescrambleTimeStart4=0400\r\n"
       "AutoDescrambleTimeEnd4=0600\r\n", 3, 0, 0x0400, 0x0600, 4,
       "AutoDescrambleTimeStart4=0400", "AutoDescrambleTimeEnd4=0600"},
      {"tomorrow without end takes the general end",
       "AutoDescrambleTimeStart3=0200\r\nAutoDescrambleTimeEnd3=0300\r\n"
       "AutoDescrambleTimeStart4=0400\r\n", 3, 0, 0x0400, 0x0500, 4,
       "AutoDescrambleTimeStart4=0400", "AutoDescrambleTimeEnd4=0500"},
      {"general start passed, tomorrow has an exception", "AutoDescrambleTimeStart4=0230\r\n", 12,
       0, 0x021E, 0x0500, 4, "AutoDescrambleTimeStart4=0230",
       "AutoDescrambleTimeEnd4=0500"},
      {"another day's exception is ignored", "AutoDescrambleTimeStart5=0200\r\n", 0, 30, 0x0100,
       0x0500, -1, "AutoDescrambleTimeStart=0100", "AutoDescrambleTimeEnd=0500"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ResetSettingsGlobals();
    std::string file = c.file;
    if (file.find("AutoDescrambleTimeStart=") == std::string::npos) file = kGeneral + file;
    WriteFile(kIni, file);
    SimSetLocalTime(2026, 12, 23, c.hour, c.minute, 0);
    LoadINI();
    EXPECT_EQ(AutoDescrambleTimeStart, c.start);
    EXPECT_EQ(AutoDescrambleTimeEnd, c.end);
    EXPECT_EQ(AutoDescrambleWeekday, c.weekday);
    std::string text = ReadFile(kIni);
    EXPECT_TRUE(HasLine(text, c.writtenStart)) << text;
    EXPECT_TRUE(HasLine(text, c.writtenEnd)) << text;
    // The general keys keep what the file said when an exception was used.
    if (c.weekday != -1) {
      EXPECT_EQ(text.find(kGeneral), 0u) << text;
    }
  }
}

// A file the program wrote itself is written back unchanged at every later
// start, whatever the user added around the program's keys.
TEST_F(SettingsTest, LaterStartsChangeNoByteOfAnUnchangedFile) {
  struct Case {
    const char *name;
    const char *userLines;  // put in front of the program's own file
    int hour;
  } const kCases[] = {
      {"plain file", "", 12},
      {"comments and unknown keys", "; mine\r\nUnknown=1\r\n\r\n", 12},
      {"unsaved keys", "StateDebug=1\r\nTrimwellEnabled=2\r\nFixFileNames=0\r\n", 12},
      {"today's exception in force", "AutoDescrambleTimeStart3=1300\r\nAutoDescrambleTimeEnd3=1400\r\n", 12},
  };
  SimSetLocalTime(2026, 12, 23, 12, 0, 0);
  CreateSettingsDir();
  LoadINI();
  const std::string programFile = ReadFile(kIni);
  ASSERT_FALSE(programFile.empty());
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.userLines + programFile;
    WriteFile(kIni, text);
    for (int run = 0; run < 2; run++) {
      ResetSettingsGlobals();
      SimSetLocalTime(2026, 12, 23, c.hour, 0, 0);
      LoadINI();
      EXPECT_EQ(ReadFile(kIni), text) << "start " << run;
    }
  }
}

// Whatever disk or memory call fails while the settings are read and written
// back, the user's file is never lost, emptied or reset to the defaults: it
// holds its old text or the whole write-back, and when the settings could not
// be read or written the log says so.
TEST_F(SettingsTest, AFailedCallNeverCostsTheUsersFile) {
  static const char kLog[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log";
  // The user's own values, one saved key missing: a write-back adds it.
  const std::string original =
      "; mine\r\nOsdX=100\r\nOsdY=50\r\nBarColor=ffffff00\r\nTextColor=ffffffff\r\n"
      "Transparency=255\r\nInfoKey=65559\r\nQuorrel=2\r\n"
      "AutoDescrambleTimeStart=0200\r\nAutoDescrambleTimeEnd=0400\r\n"
      "IgnoreCryptedPacketsStartms=3000\r\nIgnoreCryptedPacketsms=500\r\n"
      "RemoveOrphanedFiles=1\r\nScanOnlyTopDir=0\r\nADFCEnabled=1\r\n"
      "ADFCMaxTries=3\r\nADFCMaxTimeDiff=60\r\nStateDebug=1\r\n";
  const std::string writtenBack = original + "ADTimerModeAuto=0\r\n";
  static const char *const kFaults[] = {"fopen", "fread", "fwrite", "create", "delete",
                                        "changedir", "memalloc", "fseek"};
  for (const char *fault : kFaults) {
    for (int n = 1; n <= 12; n++) {
      for (const char *from : {"", "+"}) {
        const std::string spec = std::string(fault) + ":" + std::to_string(n) + from;
        SCOPED_TRACE(spec);
        ResetSettingsGlobals();
        WriteFile(kIni, original);
        WriteFile(kLog, "");
        SimSetLocalTime(2026, 12, 23, 1, 0, 0);
        ASSERT_TRUE(SimSetFault(spec.c_str()));
        LoadINI();
        SimClearFaults();
        const std::string text = ReadFile(kIni);
        const std::string log = ReadFile(kLog);
        const bool read = QuorrelEnabled == 2;
        if (read) {
          // Read whole: every value the user set is in force.
          EXPECT_EQ(vOsdX, 100);
          EXPECT_EQ(RemoveOrphanedFiles, 1);
          EXPECT_EQ(ADFCEnabled, 1);
          EXPECT_EQ(StateDebug, 1);
          EXPECT_EQ(AutoDescrambleTimeStart, 0x0200u);
        } else {
          // Not read: the defaults of a first start, and the file untouched.
          EXPECT_EQ(vOsdX, 50);
          EXPECT_EQ(RemoveOrphanedFiles, 0);
          EXPECT_EQ(AutoDescrambleTimeStart, 0x0100u);
          EXPECT_EQ(AutoDescrambleTimeEnd, 0x0500u);
          EXPECT_EQ(text, original);
          EXPECT_NE(log.find("Morvantide.ini cannot be read"), std::string::npos) << log;
        }
        EXPECT_TRUE(text == original || text == writtenBack) << text;
        if (text == original) {
          EXPECT_NE(log.find("Morvantide.ini cannot be"), std::string::npos) << log;
        } else {
          EXPECT_EQ(log.find("Morvantide.ini cannot be"), std::string::npos) << log;
        }
        EXPECT_FALSE(Exists(std::string(kIni) + ".new"));
      }
    }
  }
}
