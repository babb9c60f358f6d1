// The firmware's auto-decrypt schedule and time settings: exact byte layouts
// of encoded records, decoding of firmware blocks, round trips, and the
// firmware's own blocks read and written only on the TMS system types.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/flash/flash.h"
#include "tests/firmware/modellist.h"
#include "tests/support/boxhost.h"

namespace {

// Each byte is cast to dword before its shift. A plain byte would be promoted to signed int, where
// a top byte of 0x80 or more does not fit after a shift by 24. Reading byte by byte also works at
// any offset, aligned or not.
dword LE32(const byte *p) { return (dword)p[0] | (dword)p[1] << 8 | (dword)p[2] << 16 | (dword)p[3] << 24; }
// Stores the lowest byte first, so 0x82000078 lands as 78 00 00 82 and LE32 reads the same value
// back. It writes single bytes, so the block may start at an odd address.
void PutLE32(byte *p, dword v) {
  for (int i = 0; i < 4; i++) p[i] = (byte)(v >> (8 * i));
}

constexpr word kSysId = 0x6D11;

// Each test starts as ST_TMSS, a type on which the firmware calls succeed. Tests about other types
// switch with UseSystemType in mid-test.
class FlashTest : public BoxHostTest {
 protected:
  void SetUp() override { UseSystemType(ST_TMSS); }
  void TearDown() override { ForgetModelList(); }
  // The old list is forgotten before the new one is written, so that a type set earlier in the
  // same test does not linger. The model list ties kSysId to the wanted type, and the simulated
  // box then reports that id. A failed ASSERT here leaves this helper but not the calling test.
  void UseSystemType(dword type) {
    ForgetModelList();
    ASSERT_TRUE(WriteBoxFile(kModelListSettings, MakeModelList({{kSysId, "Flash Box", type, 4, 0}})));
    SimSetSystemId(kSysId);
  }
};

// Starts from all-zero bytes, so a test sets just the fields it is about, and the tails of the
// names compare equal in the memcmp of the round trip.
FlashADInfo Blank() {
  FlashADInfo r;
  memset(&r, 0, sizeof r);
  return r;
}

// ---------------------------------------------------------------- encoding
struct EncodeCase {
  const char *name;
  // The fields have the types of the record and can hold more than their bits in the block, which
  // is what the masking cases use.
  int16_t duration;
  dword bits16to18, deleteOriginal;
  int16_t fileCount, bits19to22, bit24, bit31;
  dword control;  // the control word expected in the block
};

// The expected words follow this layout: duration in bits 0 to 15, the 3-bit value from 16, the
// 4-bit value from 19, the delete flag at 23, Bit24 at 24, the file count in 25 to 30 and Bit31 at
// 31. For the first case, 121 is 0x79, the delete flag adds 0x00800000, Bit24 adds 0x01000000 and
// 3 << 25 is 0x06000000, together 0x07800079. A file count of 70 keeps 70 & 63 = 6, and 6 << 25 is
// 0x0C000000.
static const EncodeCase kEncodeCases[] = {
    {"plan as planning fills it", 121, 0, 1, 3, 0, 1, 0, 0x07800079},
    {"file count 70 keeps its low six bits", 10, 0, 0, 70, 0, 0, 0, 0x0C00000A},
    {"every field at its widest", -1, 7, 1, 63, 15, 1, 1, 0xFFFFFFFF},
    {"fields wider than their bits are masked", 0, 9, 3, 64, 0x1F, 2, 3, 0x80F90000},
    {"negative duration keeps its low 16 bits", -2, 0, 0, 0, 0, 0, 0, 0x0000FFFE},
    {"only the 3-bit value", 0, 5, 0, 0, 0, 0, 0, 0x00050000},
    {"only the 4-bit value", 0, 0, 0, 0, 9, 0, 0, 0x00480000},
};

// A value that is too wide must not spill into its neighbours. The negative durations check this
// for sign extension: -2 has to end as 0x0000FFFE with the upper half still zero.
TEST_F(FlashTest, EncodeBuildsTheControlWordFromEveryField) {
  for (const EncodeCase &c : kEncodeCases) {
    SCOPED_TRACE(c.name);
    FlashADInfo r = Blank();
    r.StartTime = 0xEFCD1E05;
    r.EndTime = 0xEFCE0130;
    r.AutoMode = 0x01020304;
    r.Duration = c.duration;
    r.Bits16to18 = c.bits16to18;
    r.DeleteOriginal = c.deleteOriginal;
    r.FileCount = c.fileCount;
    r.Bits19to22 = c.bits19to22;
    r.Bit24 = c.bit24;
    r.Bit31 = c.bit31;
    // The block is filled with 0xA5 beforehand, so a byte the encoder leaves alone shows up as a
    // difference instead of passing for zero.
    std::vector<byte> block(FLASHAD_BLOCK_SIZE, 0xA5);
    ASSERT_EQ(1, FlashADEncode(block.data(), &r));
    EXPECT_EQ(0xEFCD1E05u, LE32(&block[FLASHAD_START]));
    EXPECT_EQ(0xEFCE0130u, LE32(&block[FLASHAD_END]));
    EXPECT_EQ(0x01020304u, LE32(&block[FLASHAD_AUTOMODE]));
    EXPECT_EQ(c.control, LE32(&block[FLASHAD_CONTROL]));
    // The names were all empty: the block is zeroed behind the header.
    for (size_t i = FLASHAD_NAMES; i < FLASHAD_BLOCK_SIZE; i++) {
      ASSERT_EQ(0, block[i]) << "byte " << i;
    }
  }
}

// Slot 3 is used rather than slot 0, so a wrong slot size or start offset would also show.
TEST_F(FlashTest, NamesAreStoredInTheirSlotsCutTo127Characters) {
  struct NameCase {
    const char *name;
    size_t length;  // characters of the name given
    size_t stored;  // characters in the block
  };
  static const NameCase kCases[] = {
      {"short name", 8, 8},
      {"127 characters fit", 127, 127},
      {"130 characters are cut", 130, 127},
  };
  for (const NameCase &c : kCases) {
    SCOPED_TRACE(c.name);
    FlashADInfo r = Blank();
    // FileNames is 128 wide: a 130-character name runs into the next slot as
    // an unterminated one would; the encoder must stop at 127 all the same.
    std::string text;
    // The letters run from a to z and start again, so a shifted copy differs from the expected
    // text, which a run of one letter would hide.
    for (size_t i = 0; i < c.length; i++) text += (char)('a' + i % 26);
    memcpy(r.FileNames[3], text.data(), c.length);  // ends in FileNames[4] when longer than 128
    std::vector<byte> block(FLASHAD_BLOCK_SIZE, 0xA5);
    ASSERT_EQ(1, FlashADEncode(block.data(), &r));
    const char *slot = (const char *)&block[FLASHAD_NAMES + 3 * FLASHAD_NAME_SIZE];
    // strnlen stops at the end of the slot, so a missing terminator gives a failed comparison and
    // not a read into the next slot.
    EXPECT_EQ(text.substr(0, c.stored), std::string(slot, strnlen(slot, FLASHAD_NAME_SIZE)));
    EXPECT_EQ(0, slot[FLASHAD_NAME_SIZE - 1]);
  }
}

// ---------------------------------------------------------------- decoding
struct DecodeCase {
  const char *name;
  dword control;
  int16_t duration;
  dword bits16to18, deleteOriginal;
  int16_t fileCount, bits19to22, bit24, bit31;
};

// These are the encoder's bit positions read the other way. 0x82000078 splits into bit 31,
// 0x02000000 >> 25 = 1 file and 0x78 = 120. In 0x007B0000 the 3-bit value is 3 and the 4-bit value
// is 0x00780000 >> 19 = 15.
static const DecodeCase kDecodeCases[] = {
    {"two hours, one file, bit 31", 0x82000078, 120, 0, 0, 1, 0, 0, 1},
    {"all bits set", 0xFFFFFFFF, -1, 7, 1, 63, 15, 1, 1},
    {"delete flag and bit 24 only", 0x01800000, 0, 0, 1, 0, 0, 1, 0},
    {"3-bit and 4-bit values", 0x007B0000, 0, 3, 0, 0, 15, 0, 0},
    {"duration above 32767 is negative", 0x00008000, -32768, 0, 0, 0, 0, 0, 0},
};

// Start, end and mode get values that differ from each other, so a mix-up of the header's words is
// noticed along with wrong bits in the control word.
TEST_F(FlashTest, DecodeTakesEachFieldFromItsBits) {
  for (const DecodeCase &c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    std::vector<byte> block(FLASHAD_BLOCK_SIZE, 0);
    PutLE32(&block[FLASHAD_START], 0x11223344);
    PutLE32(&block[FLASHAD_END], 0x55667788);
    PutLE32(&block[FLASHAD_CONTROL], c.control);
    PutLE32(&block[FLASHAD_AUTOMODE], 1);
    FlashADInfo r;
    // The record is filled with 0xFF first: a field the decoder forgets then reads as -1 or all
    // ones, not as a plausible zero.
    memset(&r, 0xFF, sizeof r);
    ASSERT_EQ(1, FlashADDecode(block.data(), &r));
    EXPECT_EQ(0x11223344u, r.StartTime);
    EXPECT_EQ(0x55667788u, r.EndTime);
    EXPECT_EQ(1u, r.AutoMode);
    EXPECT_EQ(c.duration, r.Duration);
    EXPECT_EQ(c.bits16to18, r.Bits16to18);
    EXPECT_EQ(c.deleteOriginal, r.DeleteOriginal);
    EXPECT_EQ(c.fileCount, r.FileCount);
    EXPECT_EQ(c.bits19to22, r.Bits19to22);
    EXPECT_EQ(c.bit24, r.Bit24);
    EXPECT_EQ(c.bit31, r.Bit31);
    for (size_t i = 0; i < FLASHAD_NAME_COUNT; i++) {
      ASSERT_EQ('\0', r.FileNames[i][0]) << "name " << i;  // the poison is gone
    }
  }
}

TEST_F(FlashTest, DecodedNamesStayTerminatedAndTheBlockNeedNotBeAligned) {
  std::vector<byte> buffer(FLASHAD_BLOCK_SIZE + 1, 0);
  byte *block = buffer.data() + 1;  // odd address
  PutLE32(block + FLASHAD_CONTROL, 0x82000078);
  // The first byte of slot 1 is zero, so a decoder that read on would yield all the x characters.
  // The expected 127 show that it ends the name itself.
  memset(block + FLASHAD_NAMES, 'x', FLASHAD_NAME_SIZE);  // a full slot, no terminator
  // Copies the eight letters without a terminator; the zeros of the buffer supply it. Index 49
  // checks the far end of the name table.
  memcpy(block + FLASHAD_NAMES + 49 * FLASHAD_NAME_SIZE, "Last.rec", 8);
  FlashADInfo r;
  memset(&r, 0xFF, sizeof r);
  ASSERT_EQ(1, FlashADDecode(block, &r));
  EXPECT_EQ(120, r.Duration);
  EXPECT_EQ(std::string(127, 'x'), std::string(r.FileNames[0]));
  EXPECT_EQ("Last.rec", std::string(r.FileNames[49]));
}

TEST_F(FlashTest, RecordsSurviveEncodeAndDecode) {
  FlashADInfo r = Blank();
  r.StartTime = 0xEFCE0100;
  r.EndTime = 0xEFCE0332;
  r.Duration = 146;
  r.DeleteOriginal = 1;
  r.Bit24 = 1;
  r.FileCount = 50;
  r.Bits16to18 = 6;
  r.Bits19to22 = 11;
  // All 50 slots get different names, so a slot that is skipped, swapped or repeated changes the
  // comparison.
  for (int i = 0; i < 50; i++) snprintf(r.FileNames[i], sizeof r.FileNames[i], "Film %02d.rec", i);
  // The same record goes through both directions on each of the three TMS types, as the layout
  // must not depend on which of them is set.
  for (dword type : {ST_TMSS, ST_TMST, ST_TMSC}) {
    SCOPED_TRACE(type);
    UseSystemType(type);
    std::vector<byte> block(FLASHAD_BLOCK_SIZE, 0xA5);
    ASSERT_EQ(1, FlashADEncode(block.data(), &r));
    FlashADInfo back;
    memset(&back, 0xFF, sizeof back);
    ASSERT_EQ(1, FlashADDecode(block.data(), &back));
    // Compares whole records, including the bytes behind each name's terminator. As back was
    // filled with 0xFF, the decoder has to clear those tails too. The checks that follow help to
    // tell which field differs.
    EXPECT_EQ(0, memcmp(&r, &back, sizeof r)) << "records differ";
    EXPECT_EQ(r.StartTime, back.StartTime);
    EXPECT_EQ(r.Duration, back.Duration);
    EXPECT_EQ(r.FileCount, back.FileCount);
    EXPECT_EQ(r.Bits19to22, back.Bits19to22);
    EXPECT_STREQ("Film 49.rec", back.FileNames[49]);
  }
}

// ---------------------------------------------------------------- the firmware's blocks
TEST_F(FlashTest, FirmwareScheduleIsWrittenAndReadOnTmsTypesOnly) {
  struct TypeCase {
    const char *name;
    dword type;
    int supported;
  };
  static const TypeCase kCases[] = {
      {"TMS satellite", ST_TMSS, 1}, {"TMS terrestrial", ST_TMST, 1}, {"TMS cable", ST_TMSC, 1},
      {"HD PVR", ST_TF7k7HDPVR, 0},  {"T5800", ST_T5800, 0},          {"unknown", ST_UNKNOWN, 0},
  };
  for (const TypeCase &c : kCases) {
    SCOPED_TRACE(c.name);
    UseSystemType(c.type);
    byte *fw = (byte *)FIS_vFlashBlockAutoDec();
    // The simulated firmware has a block for the unsupported types as well, so the test can prove
    // that it stays unwritten.
    ASSERT_NE(fw, nullptr);
    memset(fw, 0x5A, FLASHAD_BLOCK_SIZE);
    FlashADInfo r = Blank();
    r.StartTime = 0xEFCE0100;
    r.Duration = 30;
    r.FileCount = 1;
    snprintf(r.FileNames[0], sizeof r.FileNames[0], "%s", "Krimi.rec");
    EXPECT_EQ(c.supported, FlashADSetInfo(&r));
    if (c.supported) {
      EXPECT_EQ(0xEFCE0100u, LE32(fw + FLASHAD_START));
      // 30 minutes are 0x1E and one file is 1 << 25 = 0x02000000; the other control fields are
      // zero.
      EXPECT_EQ(0x0200001Eu, LE32(fw + FLASHAD_CONTROL));
      EXPECT_STREQ("Krimi.rec", (const char *)fw + FLASHAD_NAMES);
    } else {
      for (size_t i = 0; i < FLASHAD_BLOCK_SIZE; i++) {
        ASSERT_EQ(0x5A, fw[i]) << "byte " << i;
      }
    }
    FlashADInfo back;
    memset(&back, 0xEE, sizeof back);
    EXPECT_EQ(c.supported, FlashADGetInfo(&back));
    if (c.supported) {
      EXPECT_EQ(0xEFCE0100u, back.StartTime);
      EXPECT_EQ(30, back.Duration);
      EXPECT_STREQ("Krimi.rec", back.FileNames[0]);
    } else {
      EXPECT_EQ(0xEEEEEEEEu, back.StartTime);  // untouched
    }
  }
}

// The type is still ST_TMSS from SetUp, so the zeros of the firmware calls come from the null
// argument and not from an unsupported type.
TEST_F(FlashTest, NullArgumentsAreRefused) {
  std::vector<byte> block(FLASHAD_BLOCK_SIZE, 0);
  FlashADInfo r = Blank();
  FlashTimeInfo t;
  EXPECT_EQ(0, FlashADDecode(nullptr, &r));
  EXPECT_EQ(0, FlashADDecode(block.data(), nullptr));
  EXPECT_EQ(0, FlashADEncode(nullptr, &r));
  EXPECT_EQ(0, FlashADEncode(block.data(), nullptr));
  EXPECT_EQ(0, FlashADGetInfo(nullptr));
  EXPECT_EQ(0, FlashADSetInfo(nullptr));
  EXPECT_EQ(0, FlashTimeDecode(nullptr, &t));
  EXPECT_EQ(0, FlashTimeDecode(block.data(), nullptr));
  EXPECT_EQ(0, FlashTimeGetInfo(nullptr));
}

// ---------------------------------------------------------------- time settings
struct TimeCase {
  const char *name;
  byte bytes[FLASHTIME_BLOCK_SIZE];
  // Listed in block order: two signed 16-bit values, a byte split into 3, 3, 1 and 1 bits, a whole
  // byte, then a word with the DST state in its low two bits and the rest in bits2to15.
  int16_t utcOffset, value2;
  byte bits0to2, bits3to5, bit6, bit7, byte5, dstState;
  word bits2to15;
};

// Words are stored low byte first: 10 FE is 0xFE10, which is -496 as a signed value. 0xAD is
// binary 10101101, giving 5, 5, 0 and 1 from the low end. FE FF is 0xFFFE, so the DST state is 2
// and the remaining 14 bits are 0x3FFF.
static const TimeCase kTimeCases[] = {
    {"central Europe in summer", {0x78, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x03, 0x00}, 120, 60, 0, 0, 0, 0, 0, 3, 0},
    {"west of UTC, no DST", {0x10, 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}, -496, -1, 0, 0, 0, 0, 0, 0, 0},
    {"packed byte and upper word bits", {0x00, 0x00, 0x00, 0x00, 0xAD, 0x42, 0xFE, 0xFF}, 0, 0, 5, 5, 0, 1, 0x42, 2, 0x3FFF},
    {"every bit set", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1, -1, 7, 7, 1, 1, 0xFF, 3, 0x3FFF},
};

TEST_F(FlashTest, TimeSettingsAreDecodedFieldByField) {
  for (const TimeCase &c : kTimeCases) {
    SCOPED_TRACE(c.name);
    FlashTimeInfo t;
    memset(&t, 0xEE, sizeof t);
    ASSERT_EQ(1, FlashTimeDecode(c.bytes, &t));
    EXPECT_EQ(c.utcOffset, t.UTCOffset);
    EXPECT_EQ(c.value2, t.Value2);
    EXPECT_EQ(c.bits0to2, t.Bits0to2);
    EXPECT_EQ(c.bits3to5, t.Bits3to5);
    EXPECT_EQ(c.bit6, t.Bit6);
    EXPECT_EQ(c.bit7, t.Bit7);
    EXPECT_EQ(c.byte5, t.Byte5);
    EXPECT_EQ(c.dstState, t.DSTState);
    EXPECT_EQ(c.bits2to15, t.Bits2to15);
  }
}

// The second zone is read into the same record, so the values of the first must be overwritten. A
// negative offset checks that the sign survives.
TEST_F(FlashTest, FirmwareTimeSettingsFollowTheSimulatedZone) {
  SimSetTimeZone(120);
  SimSetDaylightSaving(true);
  FlashTimeInfo t;
  memset(&t, 0, sizeof t);
  ASSERT_EQ(1, FlashTimeGetInfo(&t));
  EXPECT_EQ(120, t.UTCOffset);  // the firmware's offset includes daylight saving
  EXPECT_EQ(FLASHTIME_DST_ACTIVE, t.DSTState);
  SimSetTimeZone(-300);
  SimSetDaylightSaving(false);
  ASSERT_EQ(1, FlashTimeGetInfo(&t));
  EXPECT_EQ(-300, t.UTCOffset);
  EXPECT_NE(FLASHTIME_DST_ACTIVE, t.DSTState);

  UseSystemType(ST_TF7k7HDPVR);
  memset(&t, 0xEE, sizeof t);
  EXPECT_EQ(0, FlashTimeGetInfo(&t));
  // On a refused type the record keeps its fill; the cast is needed because UTCOffset is signed
  // and 0xEEEE reads as -4370 there.
  EXPECT_EQ((int16_t)0xEEEE, t.UTCOffset);
}

}  // namespace
