// Receiving inter-application messages: which records are taken, what is
// copied out, and exactly which words of the sender's record change.
#include <gtest/gtest.h>
#include <string.h>

#include "lib/kwlib.h"  // the whole library through its umbrella header
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

// The three IDs differ from one another, so a mixed-up FromID, ToID or KWLibTAPID fails a check
// instead of matching by chance.
constexpr dword kOurID = 0x2A424D56;
constexpr dword kOtherID = 0x81234567;
constexpr dword kSenderID = 0x11112222;
constexpr dword kTick = 4711;
// Preloaded into the out variables. It differs from the values Fill stores, so a variable the call
// left alone can be told from one it wrote.
constexpr dword kPoison = 0xDEADBEEF;

// Each test gets one record and one parameter block from SimLowAlloc, since both addresses are
// handed over as dwords. KWLibTAPID is global to the process, so SetUp replaces it with kOurID and
// TearDown puts the saved value back for later tests.
class TapcomTest : public BoxHostTest {
 protected:
  void SetUp() override {
    savedID = KWLibTAPID;
    KWLibTAPID = kOurID;
    SimSetTick(kTick);
    record = (TAPCOM_Record *)SimLowAlloc(sizeof(TAPCOM_Record));
    ASSERT_NE(record, nullptr);
    paramBlock = SimLowAlloc(16);
    ASSERT_NE(paramBlock, nullptr);
  }
  void TearDown() override {
    SimLowFree(record);
    SimLowFree(paramBlock);
    KWLibTAPID = savedID;
  }
  // A request as a sender fills it in.
  void Fill(dword magic, dword version, dword toID, dword status = 1) {
    record->Magic = magic;
    record->Version = version;
    // This 1 and the 99 in ServerReturnValue are markers: they differ from the ticks and return
    // values the tests expect to be written, so finding them afterwards proves the word was not
    // touched.
    record->LastChangeTick = 1;
    record->FromID = kSenderID;
    record->ToID = toID;
    record->Status = status;
    record->ServiceID = 7;
    record->ParamBlockVersion = 3;
    record->ParamBlock = WordFromPtr(paramBlock);
    record->ServerReturnValue = 99;
  }
  dword Address() const { return WordFromPtr(record); }

  TAPCOM_Record *record = nullptr;
  void *paramBlock = nullptr;
  dword savedID = 0;
};

// One request and the expected state after it. channel and outValues are separate because a
// version mismatch returns the record yet leaves the caller's variables alone.
struct Case {
  const char *name;
  dword magic, version, toID;
  bool channel;         // a channel is returned
  bool outValues;       // the out-values are written
  dword status;         // Status afterwards
  dword returnValue;    // ServerReturnValue afterwards
  dword tick;           // LastChangeTick afterwards
};

// The rows also pin the order of the checks. A wrong magic leaves the record as it was. Version
// comes before addressee: with kOtherID, version 14 is ignored, but version 13 is still answered
// with a mismatch, and ServerReturnValue goes from 99 to 14. ToID 0 gets the out-values and a new
// tick, but Status stays 1.
const Case kCases[] = {
    {"wrong magic", 0x14011966, 14, kOurID, false, false, 1, 99, 1},
    {"addressed to another application", TAPCOM_MAGIC, 14, kOtherID, false, false, 1, 99, 1},
    {"addressed to this program", TAPCOM_MAGIC, 14, kOurID, true, true, TAPCOM_Status_ACCEPTED, 99, kTick},
    {"broadcast keeps its status", TAPCOM_MAGIC, 14, 0, true, true, 1, 99, kTick},
    {"newer layout is taken", TAPCOM_MAGIC, 20, kOurID, true, true, TAPCOM_Status_ACCEPTED, 99, kTick},
    {"version 13 is a mismatch", TAPCOM_MAGIC, 13, kOurID, true, false,
     TAPCOM_Status_VERSIONMISMATCH, 14, kTick},
    {"version mismatch even for another application", TAPCOM_MAGIC, 13, kOtherID, true, false,
     TAPCOM_Status_VERSIONMISMATCH, 14, kTick},
};

TEST_F(TapcomTest, GetChannelTakesOnlyRequestsForThisProgram) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Fill(c.magic, c.version, c.toID);
    // Copied after Fill and before the call, as the reference for the request fields compared at
    // the end of the loop.
    TAPCOM_Record before = *record;
    dword from = kPoison, service = kPoison, paramVersion = kPoison;
    // A pointer's counterpart to kPoison: neither null nor paramBlock, so both a cleared and a
    // filled-in pointer would show.
    void *block = &from;
    TAPCOM_Channel ch = TAPCOM_GetChannel(Address(), &from, &service, &paramVersion, &block);
    EXPECT_EQ(ch, c.channel ? record : nullptr);
    if (c.outValues) {
      EXPECT_EQ(from, kSenderID);
      EXPECT_EQ(service, 7u);
      EXPECT_EQ(paramVersion, 3u);
      EXPECT_EQ(block, paramBlock);
    } else {
      EXPECT_EQ(from, kPoison);
      EXPECT_EQ(service, kPoison);
      EXPECT_EQ(paramVersion, kPoison);
      EXPECT_EQ(block, (void *)&from);
    }
    EXPECT_EQ(record->Status, c.status);
    EXPECT_EQ(record->ServerReturnValue, c.returnValue);
    EXPECT_EQ(record->LastChangeTick, c.tick);
    // The request itself is never changed.
    EXPECT_EQ(record->Magic, before.Magic);
    EXPECT_EQ(record->Version, before.Version);
    EXPECT_EQ(record->FromID, before.FromID);
    EXPECT_EQ(record->ToID, before.ToID);
    EXPECT_EQ(record->ServiceID, before.ServiceID);
    EXPECT_EQ(record->ParamBlockVersion, before.ParamBlockVersion);
    EXPECT_EQ(record->ParamBlock, before.ParamBlock);
  }
}

TEST_F(TapcomTest, GetChannelAcceptsNullOutValuesAndNullRecord) {
  Fill(TAPCOM_MAGIC, 14, kOurID);
  dword service = kPoison;
  // Each out pointer is optional on its own: service is still delivered while the other three are
  // null.
  EXPECT_EQ(TAPCOM_GetChannel(Address(), nullptr, &service, nullptr, nullptr), record);
  EXPECT_EQ(service, 7u);
  EXPECT_EQ(TAPCOM_GetChannel(0, nullptr, &service, nullptr, nullptr), nullptr);
}

TEST_F(TapcomTest, FinishAndRejectAnswerValidRecordsOnly) {
  Fill(TAPCOM_MAGIC, 14, 0);
  // Moved away from the kTick of SetUp, so the stamp must come from the time of this call.
  SimSetTick(100);
  TAPCOM_Finish(record, 0x55);
  EXPECT_EQ(record->Status, TAPCOM_Status_FINISHED);
  EXPECT_EQ(record->ServerReturnValue, 0x55u);
  EXPECT_EQ(record->LastChangeTick, 100u);

  Fill(TAPCOM_MAGIC, 14, 0);
  SimSetTick(200);
  TAPCOM_Reject(record);
  EXPECT_EQ(record->Status, TAPCOM_Status_REJECTED);
  EXPECT_EQ(record->ServerReturnValue, 99u) << "a refusal carries no return value";
  EXPECT_EQ(record->LastChangeTick, 200u);

  Fill(0, 14, 0);
  TAPCOM_Record before = *record;
  TAPCOM_Finish(record, 1);
  TAPCOM_Reject(record);
  // Comparing the whole record also covers the tick, which must not be stamped on a refused call.
  EXPECT_EQ(memcmp(&before, record, sizeof before), 0) << "an invalid record stays untouched";
  TAPCOM_Finish(nullptr, 1);
  TAPCOM_Reject(nullptr);
}

TEST_F(TapcomTest, ValidChannelNeedsPointerAndMagic) {
  // Version 1 would be a mismatch for TAPCOM_GetChannel, but validity here depends on the magic
  // alone.
  Fill(TAPCOM_MAGIC, 1, 0);
  EXPECT_EQ(isValidChannel(record), 1);
  record->Magic = 0x65190114;  // the magic in the other byte order
  EXPECT_EQ(isValidChannel(record), 0);
  EXPECT_EQ(isValidChannel(nullptr), 0);
}

TEST_F(TapcomTest, TerminateRequestRoundTrip) {
  // How the dispatcher answers a request to terminate: service 0 is finished.
  Fill(TAPCOM_MAGIC, 14, kOurID);
  record->ServiceID = 0;
  // Poisoned because the expected service is 0: a zero found later must have been written by the
  // call.
  dword service = kPoison;
  TAPCOM_Channel ch = TAPCOM_GetChannel(Address(), nullptr, &service, nullptr, nullptr);
  ASSERT_EQ(ch, record);
  EXPECT_EQ(record->Status, TAPCOM_Status_ACCEPTED);
  ASSERT_EQ(service, 0u);
  TAPCOM_Finish(ch, 0);
  EXPECT_EQ(record->Status, TAPCOM_Status_FINISHED);
  EXPECT_EQ(record->ServerReturnValue, 0u);
}

}  // namespace
