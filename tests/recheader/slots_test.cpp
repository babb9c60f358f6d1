// Recording slots and recording file names: the slot count and extension
// from a real model list in the box root (with their caching rules), the
// firmware's slot table, and which names are recordings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string.h>

#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"
#include "tests/firmware/modellist.h"
#include "tests/support/boxhost.h"

namespace {

constexpr word kSysId = 0x4321;

// A fresh launch: nothing known about the model yet.
class RecSlotsTest : public BoxHostTest {
 protected:
  void SetUp() override {
    SimSetSystemId(kSysId);
    Forget();
  }
  void TearDown() override { Forget(); }
  static void Forget() {
    ForgetModelList();
    MaxRecStreams = 0;
    RecExtension = nullptr;
  }
  // Replaces the model list on disk (the kept image is forgotten, the
  // family's own caches are not).
  static void WriteList(const std::vector<TestModel> &models) {
    ForgetModelList();
    ASSERT_TRUE(WriteBoxFile(kModelListSettings, MakeModelList(models)));
  }
};

TEST_F(RecSlotsTest, SlotCountAndExtensionFromTheModelList) {
  struct Case {
    const char *name;
    bool list;
    std::vector<TestModel> models;
    dword slots;
    const char *ext;
  };
  const Case kCases[] = {
      {"no model list", false, {}, 2, ".rec"},
      {"matching record", true, {{0x1111, "Other", 5, 7, 0}, {kSysId, "Mine", 5, 4, 1}}, 4, ".mpg"},
      {"first matching record wins", true, {{kSysId, "A", 5, 3, 0}, {kSysId, "B", 5, 5, 1}}, 3, ".rec"},
      {"slot count 0", true, {{kSysId, "Mine", 5, 0, 0}}, 2, ".rec"},
      {"no matching record", true, {{0x1111, "Other", 5, 7, 1}}, 2, ".rec"},
      {"unknown extension byte", true, {{kSysId, "Mine", 5, 6, 2}}, 6, ".rec"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Forget();
    if (c.list) {
      WriteList(c.models);
    }
    EXPECT_EQ(HDD_NumberOfRECSlots(), c.slots);
    EXPECT_STREQ(GetRecExtension(), c.ext);
  }
}

TEST_F(RecSlotsTest, AnswersAreCachedExceptAnUnknownExtension) {
  WriteList({{kSysId, "Mine", 5, 4, 2}});
  EXPECT_EQ(HDD_NumberOfRECSlots(), 4u);
  EXPECT_STREQ(GetRecExtension(), ".rec");
  // A new list: the slot count stays, the extension that was not known is
  // asked again and then kept.
  WriteList({{kSysId, "Mine", 5, 6, 1}});
  EXPECT_EQ(HDD_NumberOfRECSlots(), 4u);
  EXPECT_STREQ(GetRecExtension(), ".mpg");
  WriteList({{kSysId, "Mine", 5, 6, 0}});
  EXPECT_STREQ(GetRecExtension(), ".mpg");
  // The default of 2 is kept too.
  Forget();
  ASSERT_EQ(unlink(box.Host(kModelListSettings).c_str()), 0);
  EXPECT_EQ(HDD_NumberOfRECSlots(), 2u);
  WriteList({{kSysId, "Mine", 5, 6, 0}});
  EXPECT_EQ(HDD_NumberOfRECSlots(), 2u);
}

TEST_F(RecSlotsTest, SlotFilesFromTheFirmwareTable) {
  WriteList({{kSysId, "Mine", 5, 3, 0}});
  byte *table = (byte *)FIS_vhddRecordFile();
  ASSERT_NE(table, nullptr);
  // Three distinct records per slot, placed as the firmware keeps them.
  std::vector<void *> records;
  for (int slot = 0; slot < 3; slot++) {
    for (int i = 0; i < 3; i++) {
      records.push_back(SimLowAlloc(16));
      PutWordAt(table, (size_t)slot * 12 + 4 * (size_t)i, WordFromPtr(records.back()));
    }
  }
  void *sentinel = &records;
  for (int slot = 0; slot < 3; slot++) {
    SCOPED_TRACE(slot);
    void *f1 = sentinel, *f2 = sentinel, *f3 = sentinel;
    EXPECT_EQ(HDD_GetRecSlotFiles((byte)slot, &f1, &f2, &f3), 1);
    EXPECT_EQ(f1, records[slot * 3 + 0]);
    EXPECT_EQ(f2, records[slot * 3 + 1]);
    EXPECT_EQ(f3, records[slot * 3 + 2]);
    void *only = sentinel;
    EXPECT_EQ(HDD_GetRecSlotFiles((byte)slot, nullptr, &only, nullptr), 1);
    EXPECT_EQ(only, records[slot * 3 + 1]);
  }
  for (int slot : {3, 4, 255}) {
    SCOPED_TRACE(slot);
    void *f1 = sentinel, *f2 = sentinel, *f3 = sentinel;
    EXPECT_EQ(HDD_GetRecSlotFiles((byte)slot, &f1, &f2, &f3), 0);
    EXPECT_EQ(f1, nullptr);
    EXPECT_EQ(f2, nullptr);
    EXPECT_EQ(f3, nullptr);
  }
  EXPECT_EQ(HDD_GetRecSlotFiles(0, nullptr, nullptr, nullptr), 1);
  for (void *r : records) SimLowFree(r);
}

// System type 0 in the codec means the running receiver's, from the model list.
TEST_F(RecSlotsTest, CodecAsksTheModelForSystemTypeZero) {
  RecHeaderInfo in;
  memset(&in, 0, sizeof in);
  in.ServiceID = 0x1234;
  in.TPWord32 = 0x00ABCDEF;
  in.PSID = 77;
  std::vector<byte> buf(RECHEADER_BUFFER_SIZE, 0xA5);
  // Without a model list the type is unknown and both directions refuse.
  EXPECT_EQ(HDD_EncodeRECHeader(buf.data(), &in, 0), 0);
  ASSERT_EQ(HDD_EncodeRECHeader(buf.data(), &in, ST_TMSC), 1);
  RecHeaderInfo out;
  EXPECT_EQ(HDD_DecodeRECHeader(buf.data(), &out, 0), 0);
  // A cable receiver: its layout is chosen for type 0.
  WriteList({{kSysId, "Cable", ST_TMSC, 2, 0}});
  std::vector<byte> viaModel(RECHEADER_BUFFER_SIZE, 0xA5);
  ASSERT_EQ(HDD_EncodeRECHeader(viaModel.data(), &in, 0), 1);
  EXPECT_EQ(viaModel, buf);
  ASSERT_EQ(HDD_DecodeRECHeader(buf.data(), &out, 0), 1);
  EXPECT_EQ(out.ServiceID, 0x1234);
  EXPECT_EQ(out.TPWord32, 0x00ABCDEFu);
  EXPECT_EQ(out.PSID, 77);
}

TEST(RecFileNames, WhichNamesAreRecordings) {
  struct Case {
    const char *name;
    bool want;
  };
  static const Case kCases[] = {
      {"Film.rec", true},       {"Film.mpg", true},      {"Film.ts", true},
      {"/mnt/hd/DataFiles/a b.rec", true},               {".rec", true},
      {"Film.rec.inf", false},  {"Film.rec.nav", false}, {"Film.inf", false},
      {"Film.REC", false},      {"Film.rec ", false},    {"Filmrec", false},
      {"Film.tsx", false},      {"", false},
  };
  for (const Case &c : kCases) EXPECT_EQ(HDD_isRecFileName(c.name), c.want) << '"' << c.name << '"';
  EXPECT_FALSE(HDD_isRecFileName(nullptr));
}

}  // namespace
