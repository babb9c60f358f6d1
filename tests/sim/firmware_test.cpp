// The firmware symbols as the plug-in reaches them: looked up by name in the
// running program, followed through their 32-bit words.
#include <dlfcn.h>

#include <string>

#include "sim/fw_host.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

// Each test fetches addresses with Resolve and then reads raw bytes and 32-bit words at fixed
// offsets, with PtrFromWord turning a word back into a host pointer. The Sim and TAP calls change
// the simulated state, and the test reads the same memory again to see the change arrive there.
// Pointers are kept across such calls, so the blocks must stay at their addresses.
class FirmwareTest : public BoxHostTest {};

// The null name opens the running program itself, so a symbol is found only if the program exports
// it. The address outlives dlclose because the main program is not unloaded.
void *Resolve(const char *name) {
  void *h = dlopen(nullptr, RTLD_LAZY | RTLD_GLOBAL);
  if (!h) return nullptr;
  // Clears an older error, as the text read after dlsym decides whether the lookup failed.
  dlerror();
  void *p = dlsym(h, name);
  const char *err = dlerror();
  dlclose(h);
  return err ? nullptr : p;
}

const char *Text(dword word) { return (const char *)PtrFromWord(word); }

// The names starting with _Z are mangled and include the parameter types, such as j for unsigned
// int, so changing a parameter type breaks the lookup.
TEST_F(FirmwareTest, EverySymbolIsExportedUnderItsFirmwareName) {
  for (const char *name :
       {"_Z22ApplTimer_OptimizeListv", "PvrTimeToLinux", "_Z16Appl_TimeToLocalj",
        "_Z26Appl_ConvertToValidUTF8StrPhi", "PutDevEvt", "_applEepromAddr", "_autoDec", "_timeInfo",
        "_osdInfo", "_tapTask", "_curTapTask", "_hddRecordFile"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(Resolve(name), nullptr);
  }
}

TEST_F(FirmwareTest, TapTableEntryOfThePluginShowsItsCurrentDirectory) {
  const byte *table = (const byte *)Resolve("_tapTask");
  const dword *cur = (const dword *)Resolve("_curTapTask");
  ASSERT_TRUE(table && cur);
  dword index = cur[0];
  // Reads the table anew on each call: entry, then directory record, then the text its word at
  // offset 4 points to.
  auto dirText = [&](dword i) {
    void *rec = PtrFromWord(GetWordAt(table + i * FW_TAPTASK_ENTRY, FW_TAPTASK_DIRRECORD));
    return rec ? std::string(Text(GetWordAt(rec, 4))) : std::string("<none>");
  };
  // The root ends in a slash, deeper folders do not.
  EXPECT_EQ(dirText(index), "/mnt/hd/");
  ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Morvantide"));
  ASSERT_EQ(TAP_Hdd_ChangeDir("/ProgramFiles/Settings/Morvantide"), 1u);
  EXPECT_EQ(dirText(index), "/mnt/hd/ProgramFiles/Settings/Morvantide");
  ASSERT_EQ(TAP_Hdd_ChangeDir(".."), 1u);
  EXPECT_EQ(dirText(index), "/mnt/hd/ProgramFiles/Settings");
  ASSERT_EQ(TAP_Hdd_ChangeDir("NoSuchFolder"), 0u);
  EXPECT_EQ(dirText(index), "/mnt/hd/ProgramFiles/Settings");
  // Another application's entry is a different folder.
  EXPECT_NE(dirText(index == 0 ? 1 : 0), dirText(index));
}

TEST_F(FirmwareTest, RecordingFileTableNamesTheRecordingOfEachSlot) {
  const byte *table = (const byte *)Resolve("_hddRecordFile");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(GetWordAt(table + 1 * FW_RECFILE_ENTRY, 0), 0u);
  SimSetRecording(1, "/mnt/hd/DataFiles/Now.rec", 1, 2);
  // The slot holds the address of a file handle, whose path record leads to the name. Slot 0 must
  // stay empty meanwhile, and a null name clears slot 1 again.
  void *file = PtrFromWord(GetWordAt(table + 1 * FW_RECFILE_ENTRY, 0));
  ASSERT_NE(file, nullptr);
  void *rec = PtrFromWord(GetWordAt(file, TYPEFILE_PATHRECORD_OFFSET));
  ASSERT_NE(rec, nullptr);
  EXPECT_STREQ(Text(GetWordAt(rec, PATHRECORD_PATH_OFFSET)), "/mnt/hd/DataFiles/Now.rec");
  EXPECT_EQ(GetWordAt(table, 0), 0u);
  SimSetRecording(1, nullptr, 0, 0);
  EXPECT_EQ(GetWordAt(table + 1 * FW_RECFILE_ENTRY, 0), 0u);
}

TEST_F(FirmwareTest, TimeSettingsBlockAndConversions) {
  // The symbol is a pointer variable, so it takes one more dereference to reach the block.
  void *const *timeVar = (void *const *)Resolve("_timeInfo");
  ASSERT_NE(timeVar, nullptr);
  SimSetTimeZone(120);
  SimSetDaylightSaving(true);
  const byte *t = (const byte *)*timeVar;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0] | t[1] << 8, 120);
  EXPECT_EQ((t[6] | t[7] << 8) & 3, 3);
  SimSetTimeZone(-300);
  SimSetDaylightSaving(false);
  // The offset is in minutes, low byte first. The bytes of -300 join to 65236, which only the
  // 16-bit cast makes negative again.
  EXPECT_EQ((int16_t)(t[0] | t[1] << 8), -300);
  EXPECT_EQ((t[6] | t[7] << 8) & 3, 0);

  auto toLocal = (dword(*)(unsigned int))Resolve("_Z16Appl_TimeToLocalj");
  auto toLinux = (dword(*)(dword))Resolve("PvrTimeToLinux");
  ASSERT_TRUE(toLocal && toLinux);
  dword mjd = TAP_MakeMjd(2026, 12, 22);
  EXPECT_EQ(toLocal(mjd << 16 | 3 << 8 | 10), (mjd - 1) << 16 | 22 << 8 | 10);  // 03:10 UTC, 5 hours back
  // The zone is still -300 here, yet the result is the plain 90060 seconds, so this conversion
  // applies no offset.
  EXPECT_EQ(toLinux(TAP_MakeMjd(1970, 1, 2) << 16 | 1 << 8 | 1), 86400u + 3600 + 60);
}

TEST_F(FirmwareTest, DeviceEventsTimerUpdatesAndPadding) {
  auto put = (int (*)(word, dword))Resolve("PutDevEvt");
  auto optimize = (void (*)())Resolve("_Z22ApplTimer_OptimizeListv");
  ASSERT_TRUE(put && optimize);
  EXPECT_EQ(put(0xEF00, 0), 1);
  optimize();
  optimize();
  ASSERT_EQ(SimFwDeviceEvents().size(), 1u);
  EXPECT_EQ(SimFwDeviceEvents()[0].first, 0xEF00);
  EXPECT_EQ(SimFwOptimizeListCalls(), 2u);

  void *const *eeVar = (void *const *)Resolve("_applEepromAddr");
  ASSERT_TRUE(eeVar && *eeVar);
  SimSetTimerPadding(5, 40);  // 40 does not fit in five bits
  const byte *ee = (const byte *)*eeVar;
  EXPECT_EQ(ee[33] & 0x1F, 5);
  // Only the low five bits are kept, so 40 becomes 8.
  EXPECT_EQ(ee[34] & 0x1F, 40 & 0x1F);

  SimResetHost();
  EXPECT_TRUE(SimFwDeviceEvents().empty());
  // Read through the pointer taken before the reset, which has to clear the block in place.
  EXPECT_EQ(ee[33], 0);
}

TEST_F(FirmwareTest, ConvertToValidUtf8ReplacesBrokenSequences) {
  auto conv = (void (*)(unsigned char *, int))Resolve("_Z26Appl_ConvertToValidUTF8StrPhi");
  ASSERT_NE(conv, nullptr);
  // The literal is split because a hex escape would swallow a following b or c as another digit.
  // The valid pair C3 A4 stays; E4 lacks its continuation and E2 82 is cut short by the end, so
  // each of their bytes becomes one question mark and the length is unchanged.
  unsigned char text[] = "a\xC3\xA4" "b\xE4" "c\xE2\x82";
  conv(text, (int)sizeof text);
  EXPECT_STREQ((const char *)text, "a\xC3\xA4" "b?c??");
}

}  // namespace
