// The plug-in on a firmware that exports none of the symbols it looks up: every
// accessor gives null, every wrapper its fixed value, and the families built on
// them degrade without failing.
#include <gtest/gtest.h>

#include "lib/firmware/firmware.h"
#include "lib/text/text.h"
#include "lib/path/path.h"
#include "lib/time/time.h"
#include "tests/firmware/modellist.h"
#include "tests/support/boxhost.h"

namespace {

class NoFirmwareTest : public BoxHostTest {
 protected:
  void SetUp() override {
    ForgetModelList();
    ASSERT_TRUE(WriteBoxFile(kModelListSettings, MakeModelList({{0x6101, "Vesk Sat 1", ST_TMSS, 4, 0}})));
    SimSetSystemId(0x6101);
  }
  void TearDown() override { ForgetModelList(); }
};

TEST_F(NoFirmwareTest, EveryAccessorIsNull) {
  struct Case {
    const char *name;
    void *(*accessor)(void);
  };
  static const Case kCases[] = {
      {"timer-list update", FIS_fwApplTimer_OptimizeList},
      {"time to Linux", FIS_fwTimeToLinux},
      {"time to local", FIS_fwAppl_TimeToLocal},
      {"UTF-8 conversion", FIS_fwAppl_ConvertToValidUTF8Str},
      {"device event", FIS_fwPutDevEvt},
      {"settings memory", FIS_vEEPROM},
      {"auto-decrypt block", FIS_vFlashBlockAutoDec},
      {"time settings block", FIS_vFlashBlockTimeInfo},
      {"OSD map", FIS_vOsdMap},
      {"TAP table", FIS_vTAPTable},
      {"current task", FIS_vCurTapTask},
      {"recording files", FIS_vhddRecordFile},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.accessor(), nullptr);
    EXPECT_EQ(c.accessor(), nullptr) << "asked again";
  }
  EXPECT_EQ(TryResolve("PutDevEvt"), nullptr);
  EXPECT_EQ(TryResolve("_Z16Appl_TimeToLocalj"), nullptr)
      << "the plug-in's own wrapper must not stand in for the firmware's function";
  EXPECT_EQ(TryResolve("_Z22ApplTimer_OptimizeListv"), nullptr);
}

TEST_F(NoFirmwareTest, WrappersGiveTheirFixedValues) {
  static const dword kTimes[] = {0, 0xE8D40000u, 0xFFFFFFFFu};
  for (dword t : kTimes) {
    SCOPED_TRACE(t);
    EXPECT_EQ(PvrTimeToLinux(t), 0xFE00u);
    EXPECT_EQ(Appl_TimeToLocal(t), 0u);
  }
  EXPECT_EQ(PutDevEvent(0xEF00, 0), 0u);
  EXPECT_EQ(Shutdown(0xEF00), 0u) << "the receiver stays on";
  ApplTimer_OptimizeList();  // does nothing
}

TEST_F(NoFirmwareTest, ModelListStillIdentifiesTheReceiver) {
  EXPECT_EQ(GetSystemType(), ST_TMSS);
  EXPECT_STREQ(GetToppyString(0x6101), "Vesk Sat 1");
}

TEST_F(NoFirmwareTest, NoCurrentDirectoryWithoutTheTAPTable) {
  char dir[PATH_MAX_BOX];
  memset(dir, 'X', sizeof dir);
  EXPECT_EQ(HDD_TAP_GetCurrentDir(dir), -3);
  EXPECT_STREQ(dir, "");
  EXPECT_EQ(HDD_TAP_GetCurrentDir(nullptr), -3);
  EXPECT_EQ(HDD_TAP_PushDir(), 0);
  EXPECT_EQ(TAPDirStackDepth, -1);
  EXPECT_EQ(HDD_TAP_PopDir(), 0);
  // Conversions that need the current folder are not possible.
  char out[PATH_MAX_BOX];
  ConvertPathType("Film.rec", out, PATH_KIND_TAP_FILE);
  EXPECT_STREQ(out, "");
  // Those that do not still work.
  ConvertPathType("/DataFiles/Film.rec", out, PATH_KIND_LINUX_FILE);
  EXPECT_STREQ(out, "/mnt/hd/DataFiles/Film.rec");
}

TEST_F(NoFirmwareTest, DirectoryChangesStillReachTheTAPAPI) {
  ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/Series"));
  EXPECT_EQ(HDD_ChangeDir("/DataFiles/Series"), 1);
  EXPECT_EQ(SimCurrentDir(), "/DataFiles/Series");
  EXPECT_EQ(HDD_ChangeDir("/mnt/hd/DataFiles/"), 1);
  EXPECT_EQ(SimCurrentDir(), "/DataFiles");
  EXPECT_EQ(HDD_ChangeDir("/DataFiles/Missing"), 0);
}

TEST_F(NoFirmwareTest, TimeZoneUnknownAndLocalTimeByStandardHour) {
  short offset = 99;
  int dst = 5;
  EXPECT_EQ(GetCurrentTimeZone(&offset, &dst), 0);
  EXPECT_EQ(offset, 99);
  EXPECT_EQ(dst, 5);
  DST_SetDSTRule(DSTRULE_Firmware);
  word d = TAP_MakeMjd(2030, 7, 1);
  short applied = 0;
  // The firmware cannot convert, so the standard hour is applied here instead of
  // handing out a local time of 0.
  EXPECT_EQ(UTC2LocalTime(TFMake(d, 23, 30), &applied), TFMake(d + 1, 0, 30));
  EXPECT_EQ(applied, 60);
  DST_SetDSTRule(DSTRULE_Europe);
  EXPECT_EQ(UTC2LocalTime(TFMake(d, 23, 30), &applied), TFMake(d + 1, 1, 30));
  EXPECT_EQ(applied, 120);
  DST_SetDSTRule(DSTRULE_Undetermined);
}

}  // namespace

namespace {

// Without the firmware's UTF-8 routine the firmware counts as one that keeps
// 8-bit Latin names, so no directory change is retried in UTF-8.
TEST(NoFirmwareText, FirmwareWithoutTheConversionRoutineIsLatin) {
  EXPECT_EQ(isUTFToppy(), 0);
  EXPECT_EQ(isUTFToppy(), 0) << "cached";
}

}  // namespace
