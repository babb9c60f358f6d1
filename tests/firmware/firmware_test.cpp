// Firmware access layer on a firmware that exports its symbols (the simulated
// receiver's): look-up by name, accessors and wrappers, and the model list.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "lib/bytes/bytes.h"
#include "lib/firmware/firmware.h"
#include "lib/firmware/firmware_impl.h"
#include "tests/firmware/modellist.h"
#include "sim/fw_host.h"
#include "tests/support/boxhost.h"

// Symbols of this test program itself, exported like the firmware's.
extern "C" __attribute__((visibility("default"), used)) int FwTestProbeFunction(void) { return 7; }
extern "C" {
// Default visibility puts the variable among the program's dynamic symbols, where a look-up by
// name can find it, and "used" keeps the compiler from dropping it.
__attribute__((visibility("default"), used)) dword FwTestProbeVariable = 0x1234;
}

namespace {

// ---- look-up by name

TEST(TryResolve, FindsExportedSymbolsByName) {
  EXPECT_EQ(TryResolve("FwTestProbeFunction"), (void *)&FwTestProbeFunction);
  // For a variable the look-up gives its address, not the value stored there.
  EXPECT_EQ(TryResolve("FwTestProbeVariable"), (void *)&FwTestProbeVariable);
}

TEST(TryResolve, MissingOrInvalidNamesGiveNull) {
  EXPECT_EQ(TryResolve("FwTestNoSuchSymbol_2f81"), nullptr);
  EXPECT_EQ(TryResolve(""), nullptr);
  EXPECT_EQ(TryResolve(nullptr), nullptr);
}

TEST(TryResolve, AnEarlierFailedLookupDoesNotSpoilTheNext) {
  // The failed dlsym() goes straight to the library, so its error state is not tidied by
  // TryResolve(). A look-up that judged success by a leftover dlerror() text would wrongly report
  // the next symbol as missing.
  void *h = dlopen(nullptr, RTLD_LAZY);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(dlsym(h, "FwTestNoSuchSymbol_77aa"), nullptr);  // leaves an error pending
  dlclose(h);
  EXPECT_EQ(TryResolve("FwTestProbeFunction"), (void *)&FwTestProbeFunction);
}

TEST(FirmwareCache, AMissIsRetriedAndAHitIsKept) {
  std::atomic<void *> cache{nullptr};
  EXPECT_EQ(FirmwareResolveCached(&cache, "FwTestNoSuchSymbol_1"), nullptr);
  EXPECT_EQ(cache.load(), nullptr) << "a miss is not cached";
  EXPECT_EQ(FirmwareResolveCached(&cache, "FwTestProbeFunction"), (void *)&FwTestProbeFunction);
  EXPECT_EQ(cache.load(), (void *)&FwTestProbeFunction);
  // Once cached, the name is not looked up again.
  EXPECT_EQ(FirmwareResolveCached(&cache, "FwTestNoSuchSymbol_1"), (void *)&FwTestProbeFunction);
}

// The cache keeps the address of the variable, not the pointer held in it. With one cache for all
// three calls, the result follows the variable from a to b and then to null.
TEST(FirmwareCache, PointerVariablesAreReadAnewOnEveryCall) {
  std::atomic<void *> cache{nullptr};
  dword saved = FwTestProbeVariable;
  // The pointers are stored in a 32-bit dword, so the blocks must lie at addresses that fit into
  // one, which ordinary heap memory on a 64-bit host need not do.
  void *a = SimLowAlloc(16), *b = SimLowAlloc(16);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  FwTestProbeVariable = WordFromPtr(a);
  EXPECT_EQ(FirmwarePointerVariable(&cache, "FwTestProbeVariable"), a);
  FwTestProbeVariable = WordFromPtr(b);
  EXPECT_EQ(FirmwarePointerVariable(&cache, "FwTestProbeVariable"), b);
  FwTestProbeVariable = 0;
  EXPECT_EQ(FirmwarePointerVariable(&cache, "FwTestProbeVariable"), nullptr);
  // The variable is shared by the whole test program, so its value is put back before the blocks
  // it pointed to are freed.
  FwTestProbeVariable = saved;
  SimLowFree(a);
  SimLowFree(b);
}

// ---- accessors of the firmware's symbols

TEST(FirmwareAccessors, FunctionsAndTablesResolveToTheFirmwaresSymbols) {
  struct Case {
    const char *symbol;
    void *(*accessor)(void);
  };
  // Functions with C++ linkage are found only under their mangled names: "_Z16Appl_TimeToLocalj"
  // is a name of 16 characters followed by one unsigned int parameter. Symbols with C linkage
  // appear under their plain names.
  static const Case kCases[] = {
      {"_Z22ApplTimer_OptimizeListv", FIS_fwApplTimer_OptimizeList},
      {"PvrTimeToLinux", FIS_fwTimeToLinux},
      {"_Z16Appl_TimeToLocalj", FIS_fwAppl_TimeToLocal},
      {"_Z26Appl_ConvertToValidUTF8StrPhi", FIS_fwAppl_ConvertToValidUTF8Str},
      {"PutDevEvt", FIS_fwPutDevEvt},
      {"_osdInfo", FIS_vOsdMap},
      {"_tapTask", FIS_vTAPTable},
      {"_curTapTask", FIS_vCurTapTask},
      {"_hddRecordFile", FIS_vhddRecordFile},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.symbol);
    void *direct = TryResolve(c.symbol);
    ASSERT_NE(direct, nullptr) << "the simulated firmware exports it";
    // These accessors return the address of the symbol itself, for the variables and tables too.
    // The settings blocks in the next test need one more step.
    EXPECT_EQ(c.accessor(), direct);
    EXPECT_EQ(c.accessor(), direct) << "cached";
  }
}

TEST(FirmwareAccessors, SettingsBlocksAreThePointersTheFirmwareHolds) {
  struct Case {
    const char *symbol;
    void *(*accessor)(void);
  };
  static const Case kCases[] = {
      {"_applEepromAddr", FIS_vEEPROM},
      {"_autoDec", FIS_vFlashBlockAutoDec},
      {"_timeInfo", FIS_vFlashBlockTimeInfo},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.symbol);
    void *var = TryResolve(c.symbol);
    ASSERT_NE(var, nullptr);
    // The symbol is a variable holding a 32-bit address. Reading that word by hand gives the block
    // the accessor must return, not the address of the variable.
    void *held = PtrFromWord(GetWordAt(var, 0));
    EXPECT_NE(held, nullptr);
    EXPECT_EQ(c.accessor(), held);
  }
}

// ---- wrappers

TEST(FirmwareWrappers, CallTheFirmwaresFunctions) {
  dword (*toLinux)(dword) = (dword(*)(dword))FIS_fwTimeToLinux();
  dword (*toLocal)(dword) = (dword(*)(dword))FIS_fwAppl_TimeToLocal();
  ASSERT_NE(toLinux, nullptr);
  ASSERT_NE(toLocal, nullptr);
  static const dword kTimes[] = {0xE8D40000u, 0xE8D41733u, 0xB0A00C1Eu};
  for (dword t : kTimes) {
    SCOPED_TRACE(t);
    EXPECT_EQ(PvrTimeToLinux(t), toLinux(t));
    // 0xFE00 here, and 0 for the local time below, are what the wrappers give when the firmware
    // function is not found. Ruling them out shows that the function was really called.
    EXPECT_NE(PvrTimeToLinux(t), 0xFE00u);
    EXPECT_EQ(Appl_TimeToLocal(t), toLocal(t));
    EXPECT_NE(Appl_TimeToLocal(t), 0u);
  }
}

TEST(FirmwareWrappers, TimerListUpdateReachesTheFirmware) {
  // The counter runs on through the whole test program, so only the difference is compared.
  unsigned before = SimFwOptimizeListCalls();
  ApplTimer_OptimizeList();
  ApplTimer_OptimizeList();
  EXPECT_EQ(SimFwOptimizeListCalls(), before + 2);
}

TEST(FirmwareWrappers, DeviceEventsAndShutdown) {
  size_t before = SimFwDeviceEvents().size();
  EXPECT_EQ(PutDevEvent(0x1234, 0xCAFEBABE), 1u);
  EXPECT_EQ(Shutdown(0xEF00), 1u);
  std::vector<std::pair<word, dword>> ev = SimFwDeviceEvents();
  ASSERT_EQ(ev.size(), before + 2);
  EXPECT_EQ(ev[before], std::make_pair((word)0x1234, (dword)0xCAFEBABE));
  // Shutdown() arrives as an ordinary device event, with its argument as the event number and 0 as
  // the data.
  EXPECT_EQ(ev[before + 1], std::make_pair((word)0xEF00, (dword)0));
}

// ---- model identification

class ModelListTest : public BoxHostTest {
 protected:
  // The list image and the system type are kept in globals that outlive a test. Forgetting them
  // before and after each test makes every one start as at a new launch.
  void SetUp() override { ForgetModelList(); }
  void TearDown() override { ForgetModelList(); }
};

const std::vector<TestModel> kModels = {
    {0x5A01, "Halvard Sat 9100", ST_TMSS, 4, 0},
    {0x5A02, "Halvard Terra 9200", ST_TMST, 2, 0},
    {0x5B10, "Ostrel HD 770", ST_TF7k7HDPVR, 2, 1},
    {0x5A02, "Halvard Terra Twin", ST_TMSC, 3, 0},  // same id again: never used
};

TEST_F(ModelListTest, SysIDIsTheLow16BitsOfTheSystemId) {
  // The upper half is dropped: 0x00215A01 gives 0x5A01, and 0xFFFF0000 below gives 0.
  SimSetSystemId(0x00215A01);
  EXPECT_EQ(GetSysID(), 0x5A01);
  SimSetSystemId(0xFFFF0000);
  EXPECT_EQ(GetSysID(), 0);
}

TEST_F(ModelListTest, TypeAndNameOfEachModel) {
  // The 100 bytes of other data behind the records must not be taken for further models.
  ASSERT_TRUE(WriteBoxFile(kModelListSettings, MakeModelList(kModels, 100)));
  struct Case {
    word id;
    SYSTEM_TYPE type;
    const char *name;
  };
  static const Case kCases[] = {
      {0x5A01, ST_TMSS, "Halvard Sat 9100"},
      {0x5A02, ST_TMST, "Halvard Terra 9200"},  // the first of two records counts
      {0x5B10, ST_TF7k7HDPVR, "Ostrel HD 770"},
      {0x7777, ST_UNKNOWN, "???"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.id);
    // A known type stays cached, so without this reset the second case would still report the type
    // of the first.
    FWSystemType.store(ST_UNKNOWN);
    SimSetSystemId(0x00010000u | c.id);
    EXPECT_EQ(GetSystemType(), c.type);
    EXPECT_STREQ(GetToppyString(c.id), c.name);
  }
}

TEST_F(ModelListTest, TheRecordsAreHandedOutAsRead) {
  ASSERT_TRUE(WriteBoxFile(kModelListSettings, MakeModelList(kModels, 33)));
  const byte *header = nullptr, *records = nullptr, *after = nullptr;
  ASSERT_EQ(LoadFirmwareDat(&header, &records, &after), 1);
  EXPECT_EQ(records, header + FWDAT_HDR_SIZE);
  // The end pointer marks the end of the records, not of the file: the 33 trailing bytes lie
  // behind it.
  EXPECT_EQ(after, records + kModels.size() * FWDAT_REC_SIZE);
  EXPECT_EQ(GetLE32(header + FWDAT_HDR_COUNT), kModels.size());
  EXPECT_EQ(GetLE32(records + FWDAT_REC_SIZE + FWDAT_REC_RECSLOTS), 2u);
  EXPECT_EQ(records[2 * FWDAT_REC_SIZE + FWDAT_REC_RECEXT], 1);
  // Every output is optional, and the image is read once and kept.
  EXPECT_EQ(LoadFirmwareDat(nullptr, nullptr, nullptr), 1);
  // The file now holds a single model, but the pointer and the count below must still be those of
  // the first image, so pointers handed out earlier stay usable until the list is unloaded.
  ASSERT_TRUE(WriteBoxFile(kModelListSettings, MakeModelList({kModels[2]})));
  const byte *again = nullptr;
  ASSERT_EQ(LoadFirmwareDat(&again, nullptr, nullptr), 1);
  EXPECT_EQ(again, header);
  EXPECT_EQ(GetLE32(again + FWDAT_HDR_COUNT), kModels.size());
}

TEST_F(ModelListTest, SettingsFolderFirstThenProgramFiles) {
  ASSERT_TRUE(WriteBoxFile(kModelListProgramFiles, MakeModelList({{0x5A01, "In ProgramFiles", ST_TMSC, 1, 0}})));
  EXPECT_STREQ(GetToppyString(0x5A01), "In ProgramFiles");
  // The kept image would otherwise answer the next look-up. The ProgramFiles list stays on the
  // disk, so the new name shows that the settings folder comes first.
  ForgetModelList();
  ASSERT_TRUE(WriteBoxFile(kModelListSettings, MakeModelList({{0x5A01, "In Settings", ST_TMSS, 1, 0}})));
  EXPECT_STREQ(GetToppyString(0x5A01), "In Settings");
}

TEST_F(ModelListTest, ModelNotInTheListIsLookedUpAgainButAKnownTypeIsKept) {
  ASSERT_TRUE(WriteBoxFile(kModelListSettings, MakeModelList(kModels)));
  SimSetSystemId(0x4444);
  EXPECT_EQ(GetSystemType(), ST_UNKNOWN);
  SimSetSystemId(0x5A01);
  EXPECT_EQ(GetSystemType(), ST_TMSS) << "an unknown type is not cached";
  SimSetSystemId(0x5B10);
  EXPECT_EQ(GetSystemType(), ST_TMSS) << "a known type is cached for the launch";
}

TEST_F(ModelListTest, MissingListIsSoughtAgainLater) {
  SimSetSystemId(0x5A01);
  // On failure the outputs must be left as they were; a marker text shows any write to them.
  const byte *header = (const byte *)"poison";
  EXPECT_EQ(LoadFirmwareDat(&header, nullptr, nullptr), 0);
  EXPECT_STREQ((const char *)header, "poison");
  EXPECT_EQ(GetSystemType(), ST_UNKNOWN);
  EXPECT_STREQ(GetToppyString(0x5A01), "???");
  // The list appears without anything being forgotten in between, so the earlier failure must not
  // have been remembered.
  ASSERT_TRUE(WriteBoxFile(kModelListSettings, MakeModelList(kModels)));
  EXPECT_EQ(GetSystemType(), ST_TMSS);
}

TEST_F(ModelListTest, DamagedListsAreRefusedAndFreed) {
  std::vector<byte> good = MakeModelList(kModels);
  struct Case {
    const char *name;
    std::vector<byte> bytes;
  };
  std::vector<Case> cases;
  {
    std::vector<byte> v = good;
    v[0] ^= 0x01;
    cases.push_back({"wrong magic", v});
  }
  {
    std::vector<byte> v = good;
    // This is the highest byte of a little-endian word, so a check of the low bytes alone would
    // miss it.
    v[FWDAT_HDR_ZERO + 3] = 0x80;
    cases.push_back({"word at 8 not zero", v});
  }
  {
    std::vector<byte> v(good.begin(), good.begin() + 19);
    cases.push_back({"shorter than the header", v});
  }
  cases.push_back({"empty file", {}});
  {
    std::vector<byte> v = good;
    // Swapping bytes 0 with 3 and 1 with 2 reverses the four bytes of the magic.
    for (int i = 0; i < 2; i++) std::swap(v[i], v[3 - i]);
    cases.push_back({"big-endian magic", v});
  }
  SimSetSystemId(0x5A01);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ForgetModelList();
    ASSERT_TRUE(WriteBoxFile(kModelListSettings, c.bytes));
    // Counted after the file is written and before the load, so that a difference can only come
    // from the load itself.
    long blocks = SimLiveHeapBlocks();
    const byte *records = (const byte *)"poison";
    EXPECT_EQ(LoadFirmwareDat(nullptr, &records, nullptr), 0);
    EXPECT_STREQ((const char *)records, "poison");
    EXPECT_EQ(SimLiveHeapBlocks(), blocks) << "the image is freed";
    EXPECT_EQ(GetSystemType(), ST_UNKNOWN);
    EXPECT_STREQ(GetToppyString(0x5A01), "???");
  }
}

// An image handed over from memory is kept as a file read from disk would be:
// checked, its count cut to its records, or refused and freed; unloading
// frees it and the file is read again.
TEST_F(ModelListTest, AnImageFromMemoryIsKeptAsTheFileIs) {
  std::vector<byte> good = MakeModelList(kModels);
  std::vector<byte> cut = good;
  // One complete record and 10 bytes of the next remain, while the header still claims all the
  // models. The loader has to bring the count down to 1.
  cut.resize(FWDAT_HDR_SIZE + FWDAT_REC_SIZE + 10);
  std::vector<byte> bad = good;
  bad[0] ^= 0x01;
  struct Case {
    const char *name;
    const std::vector<byte> &bytes;
    int kept;
    dword records;
  } const kCases[] = {
      {"whole list", good, 1, (dword)kModels.size()},
      {"cut inside the second record", cut, 1, 1},
      {"wrong magic", bad, 0, 0},
  };
  SimSetSystemId(0x5A01);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    long blocks = SimLiveHeapBlocks();
    // The block must come from TAP_MemAlloc(), as ownership passes to the library. A refused image
    // is freed at once and a kept one by UnloadFirmwareDat(), so the test never frees it.
    byte *image = (byte *)TAP_MemAlloc((dword)c.bytes.size() + 1);
    ASSERT_NE(image, nullptr);
    memcpy(image, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(LoadFirmwareDatImage(image, (dword)c.bytes.size()), c.kept);
    const byte *header = nullptr, *records = nullptr, *after = nullptr;
    // No list file exists in the box yet, so after a refused image there is nothing to fall back
    // on and the load fails too.
    EXPECT_EQ(LoadFirmwareDat(&header, &records, &after), c.kept);
    if (c.kept) {
      // The same address shows that the block itself is kept, not a copy.
      EXPECT_EQ(header, image);
      EXPECT_EQ(after, records + c.records * FWDAT_REC_SIZE);
      EXPECT_STREQ(GetToppyString(0x5A01), "Halvard Sat 9100");
      EXPECT_EQ(GetSystemType(), ST_TMSS);
    } else {
      EXPECT_EQ(SimLiveHeapBlocks(), blocks) << "a refused image is freed";
    }
    UnloadFirmwareDat();
    EXPECT_EQ(SimLiveHeapBlocks(), blocks);
  }
  // Unloaded, the list is read from the file again.
  ASSERT_TRUE(WriteBoxFile(kModelListSettings, good));
  EXPECT_STREQ(GetToppyString(0x5A02), "Halvard Terra 9200");
}

TEST_F(ModelListTest, TruncatedListKeepsOnlyItsCompleteRecords) {
  std::vector<byte> v = MakeModelList(kModels);
  v.resize(FWDAT_HDR_SIZE + 2 * FWDAT_REC_SIZE + 300);  // two records and most of a third
  // The count claims a million records where only two are complete. The limit must come from the
  // file size, or the search for a model would run past the end of the image.
  TestPutLE32(v, FWDAT_HDR_COUNT, 1000000);
  ASSERT_TRUE(WriteBoxFile(kModelListSettings, v));
  const byte *header, *records, *after;
  ASSERT_EQ(LoadFirmwareDat(&header, &records, &after), 1);
  EXPECT_EQ(GetLE32(header + FWDAT_HDR_COUNT), 2u);
  EXPECT_EQ(after, records + 2 * FWDAT_REC_SIZE);
  EXPECT_STREQ(GetToppyString(0x5A02), "Halvard Terra 9200");
  EXPECT_STREQ(GetToppyString(0x5B10), "???") << "the cut record is not read";
}

TEST_F(ModelListTest, ModelNameWithoutTerminatorIsCut) {
  std::vector<byte> v = MakeModelList({{0x5A01, "", ST_TMSS, 1, 0}});
  // The whole name field is filled, leaving no room for a terminator. The name must come back one
  // character shorter, its last byte giving way to the end of the string.
  memset(&v[FWDAT_HDR_SIZE + FWDAT_REC_NAME], 'N', FWDAT_REC_NAME_SIZE);
  ASSERT_TRUE(WriteBoxFile(kModelListSettings, v));
  const char *name = GetToppyString(0x5A01);
  EXPECT_EQ(strlen(name), FWDAT_REC_NAME_SIZE - 1);
  SimSetSystemId(0x5A01);
  EXPECT_EQ(GetSystemType(), ST_TMSS) << "the type field behind the name is intact";
}

}  // namespace
