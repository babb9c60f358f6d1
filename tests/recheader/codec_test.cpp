// The recording-header codec: encode-then-decode round trips for every
// supported model with all the fields each model has, big-endian TMS headers
// built here byte by byte, the dispatcher's refusals, the extended event
// block, hostile headers and the byte-order readers at odd addresses.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"

namespace {

// ---------------------------------------------------------------- records

// Which fields a model's header has room for (the rest decode as 0).
enum Family { FAM_TMS_S, FAM_TMS_T, FAM_TMS_C, FAM_OLD_S, FAM_OLD_T, FAM_OLD_C, FAM_T5700, FAM_T5800, FAM_7K7 };
// A row ties a system type to what its codec must produce, so the tests loop over rows instead of
// repeating themselves per receiver. Name and description share the textSize bytes: in a 257-byte
// field, a 255-byte name leaves 2 for the description. Offsets count from the start of the buffer,
// also where the magic sits further in.
struct Model {
  const char *name;
  int systemType;
  Family family;
  word version;      // HeaderVersion after decoding
  bool bigEndian;    // WrongEndian after decoding
  size_t nameSize;   // service name bytes
  size_t textSize;   // event name + description bytes
  size_t magicAt;
  size_t headerEnd;  // first byte after the model's header
};
// The order of the rows matters, because other tests pick their sample by index: kModels[0] is the
// S layout and kModels[4] the TMS satellite one. headerEnd is the offset of the trailer value plus
// its four bytes, such as 1656 + 4 = 1660 for S.
const Model kModels[] = {
    {"S", ST_S, FAM_OLD_S, 0x5000, true, 24, 257, 0, 1660},
    {"T", ST_T, FAM_OLD_T, 0x5000, true, 24, 257, 0, 1660},
    {"C", ST_C, FAM_OLD_C, 0x5000, true, 24, 257, 0, 1656},
    {"T5700", ST_T5700, FAM_T5700, 0x5000, true, 24, 257, 0, 1668},
    {"TMS satellite", ST_TMSS, FAM_TMS_S, 0x8000, false, 24, 273, 0, 2128},
    {"TMS terrestrial", ST_TMST, FAM_TMS_T, 0x8000, false, 24, 273, 0, 2128},
    {"TMS cable", ST_TMSC, FAM_TMS_C, 0x8000, false, 24, 273, 0, 2124},
    {"T5800", ST_T5800, FAM_T5800, 0x5010, true, 28, 257, 0, 1664},
    {"TF7k7HDPVR", ST_TF7k7HDPVR, FAM_7K7, 0x5000, false, 28, 257, 1232, 2896},
};

bool IsTms(Family f) { return f == FAM_TMS_S || f == FAM_TMS_T || f == FAM_TMS_C; }

// Every field gets a value of its full width, different from its neighbours;
// seed varies them between runs.
void FillAll(RecHeaderInfo *I, unsigned seed, const Model &m, size_t nameLen, size_t descLen,
             bool split) {
  // The zeros end the event texts, which are filled below without a NUL, and give the unused tail
  // of the byte arrays a known value for the memcmp comparisons.
  memset(I, 0, sizeof *I);
  // The unsigned arithmetic wraps modulo 2^32, so a seed yields the same values on each run and a
  // failure can be repeated.
  unsigned v = seed * 2654435761u;
  // A linear congruential step. The lowest bits of such a generator repeat after very few steps,
  // so the shift drops four of them before the callers cut the value down to a byte or word.
  auto next = [&]() { return v = v * 1103515245u + 12345u, v >> 4; };
  I->HeaderMagic = 0x54467263;
  I->HeaderVersion = m.version;
  I->StartTime = next();
  I->DurationMin = (word)next();
  I->DurationSec = (word)next();
  I->HeaderWord1 = (word)next();
  I->HeaderWord2 = (word)next();
  // The two lowest bits stay clear because TMS headers keep CryptFlag there, in the same byte:
  // 0x81 decodes to flags 0x80 and CryptFlag 1.
  I->HeaderFlags = (byte)(next() & 0xFC);
  // ADCopyFlag and TSFlag hold their bit in place, 0x80 and 0x40, not 1. With the six bits of
  // Flags2 they make up one TMS byte: 0xC5 is 0x80, 0x40 and 0x05.
  I->ADCopyFlag = 0x80;
  I->TSFlag = 0x40;
  I->Flags2 = (byte)(next() & 0x3F);
  for (byte &b : I->HeaderReserved1) b = (byte)next();
  for (byte &b : I->HeaderReserved2) b = (byte)next();
  I->SourceIndex = (byte)next();
  I->ServiceType = (byte)next();
  // Ten bits of index, two of number and four flags fill one 16-bit word. A wider value here would
  // spill into its neighbours and could not survive the round trip.
  I->ServiceIndex = (word)(next() & 0x3FF);
  I->ServiceNumber = (byte)(next() & 3);
  I->ServiceFlagA = 1;
  I->ServiceFlagB = 0;
  I->ServiceFlagC = (byte)(seed & 1);
  I->ServiceFlagD = 1;
  I->ServiceID = (word)next();
  I->PMTPID = (word)next();
  I->PCRPID = (word)next();
  I->VideoPID = (word)next();
  I->AudioPID = (word)next();
  // The name takes up the whole field, so the header has no room for a NUL and the decoder has to
  // end the string itself.
  for (size_t i = 0; i < m.nameSize; i++) I->ServiceName[i] = (char)('A' + (i + seed) % 26);
  I->VideoStreamType = (byte)next();
  I->AudioStreamType = (byte)next();
  I->TPByte1 = (byte)next();
  // The low half stays free because the TF7k7HDPVR layout packs TPBit0 and TPBits1 into the same
  // byte.
  I->TPByte2 = (byte)(next() & 0xF0);
  // The numbers in the names from TPBit0 to TPBit11 are bit positions in the TMS satellite word,
  // and the masks below keep the values to the width available there: 3, 2 and 4 bits for TPBits1,
  // TPBits5 and TPBits7.
  I->TPBit0 = 1;
  I->TPBits1 = (byte)(next() & 7);
  I->TPBit4 = 1;
  I->TPBits5 = (byte)(next() & 3);
  I->TPBits7 = (byte)(next() & 0x0F);
  I->TPBit11 = 1;
  I->TPWord1 = (word)next();
  I->TPByte3 = (byte)next();
  I->TPByte4 = (byte)next();
  I->TPWord32 = next();
  I->TPWord2 = (word)next();
  I->PSID = (word)next();
  I->TPWord3 = (word)next();
  I->NWID = (word)next();
  I->TPByte5 = (byte)next();
  for (byte &b : I->TPRaw1) b = (byte)next();
  I->TPByte6 = (byte)next();
  for (byte &b : I->TPRaw2) b = (byte)next();
  I->TPByte7 = (byte)next();
  for (byte &b : I->TPRaw3) b = (byte)next();
  I->EventDuration = next() % (256 * 60);  // the hours fit a byte
  I->EventID = next();
  I->EventStartTime = next();
  I->EventEndTime = next();
  I->EventByte1 = (byte)next();
  I->EventByte2 = (byte)next();
  for (size_t i = 0; i < nameLen; i++) I->EventName[i] = (char)('a' + (i * 3 + seed) % 26);
  for (size_t i = 0; i < descLen; i++) I->EventDescription[i] = (char)('0' + (i + seed) % 10);
  I->EventWord = (word)next();
  for (byte &b : I->EventReserved) b = (byte)next();
  for (byte &b : I->EventRaw) b = (byte)next();
  I->ExtServiceID = (word)next();
  I->ExtEventID = next();
  I->ExtTextSplit = split ? 1 : 0;
  if (split) {
    // The decoded form: description, NUL, item part with its NUL.
    static const char kText[] = "Beschreibung\0Punkt";
    // sizeof counts the closing NUL, so 19 bytes are copied while the length set next is 18: 12
    // for the description, 1 for the separator and 5 for the item.
    memcpy(I->ExtText, kText, sizeof kText);
    I->ExtTextLength = sizeof kText - 1;
  } else {
    // An odd seed takes 1023, the longest text the decoder keeps, and an even one a short text, so
    // seeds 1 and 2 cover both.
    I->ExtTextLength = (word)(seed % 2 ? 1023 : 40);
    // The letters run from K to W. Without a backslash among them, the decoder's line-break
    // replacement cannot change the text.
    for (size_t i = 0; i < I->ExtTextLength; i++) I->ExtText[i] = (char)('K' + i % 13);
  }
  for (byte &b : I->ExtReserved) b = (byte)next();
  // TMS layouts have two bits for this value, the others a byte of its own.
  I->CryptFlag = IsTms(m.family) ? (byte)(next() & 3) : (byte)next();
  for (byte &b : I->CryptReserved) b = (byte)next();
  I->TrailerCount = next();
  for (byte &b : I->TrailerTable) b = (byte)next();
  I->TrailerValue = next();
}

// Clears what the model's header does not carry, as the decoder leaves it.
void KeepWhatFits(RecHeaderInfo *I, const Model &m) {
  // The steps below only clear or mask fields, so their order does not matter and a field may be
  // cleared twice. A new layout has to be placed in these groups, otherwise the round trip expects
  // values its header cannot hold.
  Family f = m.family;
  if (IsTms(f)) {
    I->HeaderWord1 = I->HeaderWord2 = 0;
    I->TPByte2 = 0;
    memset(I->TPRaw1, 0, 2);
    memset(I->TPRaw2, 0, 2);
    memset(I->TPRaw3, 0, 8);
    I->EventWord = 0;
    memset(I->EventRaw, 0, sizeof I->EventRaw);
    memset(I->CryptReserved, 0, 3);
  } else {
    I->StartTime = 0;
    I->DurationSec = 0;
    I->HeaderFlags = 0;
    I->ADCopyFlag = I->TSFlag = 0;
    I->Flags2 = 0;
    memset(I->HeaderReserved2, 0, sizeof I->HeaderReserved2);
    I->VideoStreamType = I->AudioStreamType = 0;
    I->TrailerCount = 0;
    // Outside the TMS family the header carries just the first 256 bytes of the table.
    memset(I->TrailerTable + 256, 0, sizeof I->TrailerTable - 256);
    // The T5800 layout keeps the first 10 bytes of EventRaw and has no place for the 4 after them.
    if (f == FAM_T5800) memset(I->EventRaw + 10, 0, 4);
    if (f != FAM_T5700) memset(I->TPRaw3, 0, 8);
  }
  // Transponder fields per layout.
  bool satBits = f == FAM_TMS_S;
  // TF7k7HDPVR uses the older satellite transponder block, with TPByte2 added in the byte that
  // holds the packed bits.
  bool satOld = f == FAM_OLD_S || f == FAM_7K7;
  bool ter = f == FAM_TMS_T || f == FAM_OLD_T || f == FAM_T5700 || f == FAM_T5800;
  bool cab = f == FAM_TMS_C || f == FAM_OLD_C;
  if (!satBits && !satOld) I->TPBit0 = I->TPBits1 = 0;
  if (!satBits) I->TPBit4 = I->TPBits7 = I->TPBit11 = 0;
  // Cable keeps TPBits5 as well, though in a byte of its own and not packed into a word.
  if (!satBits && !cab) I->TPBits5 = 0;
  if (f != FAM_7K7) I->TPByte2 = 0;
  if (!satOld) {
    memset(I->TPRaw1, 0, 2);
    memset(I->TPRaw2, 0, 2);
  }
  if (!satBits && !satOld && f != FAM_TMS_T) I->TPByte1 = 0;
  // These four fields exist in the terrestrial blocks alone; the chained assignment clears them
  // together for satellite and cable.
  if (!ter) I->TPWord1 = I->TPByte3 = I->TPByte4 = I->TPByte6 = 0;
  if (f == FAM_TMS_T) I->TPWord1 &= 0xFF;  // one byte in this layout
  if (cab || satOld) I->TPByte5 = 0;
  if (!cab) I->TPByte7 = 0;
  if (ter) I->TPWord2 = 0;
  if (cab || satOld) I->NWID = 0;
  // TMS cable stores this value shifted left by 8, which pushes the top byte out: 0x66778899 is
  // written as 0x77889900 and comes back as 0x778899.
  if (f == FAM_TMS_C) I->TPWord32 &= 0xFFFFFF;
}

// Both macros expect variables called got and want in scope. They use EXPECT, so one run reports
// all differing fields, and #f puts the field name into the message.
#define EXPECT_FIELD(f) EXPECT_EQ(got.f, want.f) << #f
// sizeof needs a real array here. The whole array is compared, including bytes behind the end of a
// text.
#define EXPECT_BYTES(f) EXPECT_EQ(0, memcmp(got.f, want.f, sizeof want.f)) << #f
// Comparing member by member keeps padding out of the result and names the field that differs. A
// member added to RecHeaderInfo goes unchecked until it is listed here.
void ExpectSameRecord(const RecHeaderInfo &got, const RecHeaderInfo &want) {
  EXPECT_FIELD(HeaderMagic); EXPECT_FIELD(HeaderVersion); EXPECT_FIELD(StartTime);
  EXPECT_FIELD(DurationMin); EXPECT_FIELD(DurationSec); EXPECT_FIELD(HeaderWord1);
  EXPECT_FIELD(HeaderWord2); EXPECT_FIELD(HeaderFlags); EXPECT_FIELD(ADCopyFlag);
  EXPECT_FIELD(TSFlag); EXPECT_FIELD(Flags2); EXPECT_BYTES(HeaderReserved1);
  EXPECT_BYTES(HeaderReserved2); EXPECT_FIELD(SourceIndex); EXPECT_FIELD(ServiceType);
  EXPECT_FIELD(ServiceIndex); EXPECT_FIELD(ServiceNumber); EXPECT_FIELD(ServiceFlagA);
  EXPECT_FIELD(ServiceFlagB); EXPECT_FIELD(ServiceFlagC); EXPECT_FIELD(ServiceFlagD);
  EXPECT_FIELD(ServiceID); EXPECT_FIELD(PMTPID); EXPECT_FIELD(PCRPID); EXPECT_FIELD(VideoPID);
  EXPECT_FIELD(AudioPID); EXPECT_BYTES(ServiceName); EXPECT_FIELD(VideoStreamType);
  EXPECT_FIELD(AudioStreamType); EXPECT_FIELD(TPByte1); EXPECT_FIELD(TPByte2);
  EXPECT_FIELD(TPBit0); EXPECT_FIELD(TPBits1); EXPECT_FIELD(TPBit4); EXPECT_FIELD(TPBits5);
  EXPECT_FIELD(TPBits7); EXPECT_FIELD(TPBit11); EXPECT_FIELD(TPWord1); EXPECT_FIELD(TPByte3);
  EXPECT_FIELD(TPByte4); EXPECT_FIELD(TPWord32); EXPECT_FIELD(TPWord2); EXPECT_FIELD(PSID);
  EXPECT_FIELD(TPWord3); EXPECT_FIELD(NWID); EXPECT_FIELD(TPByte5); EXPECT_BYTES(TPRaw1);
  EXPECT_FIELD(TPByte6); EXPECT_BYTES(TPRaw2); EXPECT_FIELD(TPByte7); EXPECT_BYTES(TPRaw3);
  EXPECT_FIELD(EventDuration); EXPECT_FIELD(EventID); EXPECT_FIELD(EventStartTime);
  EXPECT_FIELD(EventEndTime); EXPECT_FIELD(EventByte1); EXPECT_FIELD(EventByte2);
  // The event texts are compared up to their NUL, so leftovers behind it would not count, unlike
  // for the fields compared with memcmp.
  EXPECT_STREQ(got.EventName, want.EventName);
  EXPECT_STREQ(got.EventDescription, want.EventDescription);
  EXPECT_FIELD(EventWord); EXPECT_BYTES(EventReserved); EXPECT_BYTES(EventRaw);
  EXPECT_FIELD(ExtServiceID); EXPECT_FIELD(ExtEventID); EXPECT_FIELD(ExtTextLength);
  EXPECT_BYTES(ExtText); EXPECT_FIELD(ExtTextSplit); EXPECT_BYTES(ExtReserved);
  EXPECT_FIELD(CryptFlag); EXPECT_BYTES(CryptReserved); EXPECT_FIELD(TrailerCount);
  EXPECT_BYTES(TrailerTable); EXPECT_FIELD(TrailerValue);
}

// ---------------------------------------------------------------- round trips

struct TextCase {
  const char *name;
  size_t nameLen, descLen;  // descLen SIZE_MAX: fill the rest of the text field
  bool split;
};
// The rows cover the edges of the shared text field: a name of 255 bytes, the most its length byte
// can express, a description that uses the last free byte, and an empty name, where the
// description comes first.
const TextCase kTexts[] = {
    {"short texts", 20, 100, false},
    {"name and description fill the field", 200, SIZE_MAX, false},
    {"longest name", 255, SIZE_MAX, true},
    {"no name", 0, 50, true},
};

TEST(RecHeaderCodec, EncodeThenDecodeKeepsEveryFieldThatFits) {
  for (const Model &m : kModels) {
    for (const TextCase &t : kTexts) {
      // The two seeds differ in parity, which switches ServiceFlagC and, for texts that are not
      // split, the extended text length between 1023 and 40.
      for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << m.name << ", " << t.name << ", seed " << seed);
        // SIZE_MAX stands for the space the name leaves: with a 200-byte name that is 57 bytes in
        // a 257-byte field and 73 in a 273-byte one.
        size_t desc = t.descLen == SIZE_MAX ? m.textSize - t.nameLen : t.descLen;
        RecHeaderInfo in;
        FillAll(&in, seed, m, t.nameLen, desc, t.split);
        // The buffer starts as garbage, so the zeros expected behind the header prove that the
        // encoder clears it.
        std::vector<byte> buf(RECHEADER_BUFFER_SIZE, 0xA5);
        ASSERT_EQ(HDD_EncodeRECHeader(buf.data(), &in, m.systemType), 1);
        EXPECT_EQ(0, memcmp(&buf[m.magicAt], "TFrc", 4));
        RecHeaderInfo out;
        // With 0xCC everywhere beforehand, a field the decoder forgets to set cannot pass for a
        // decoded 0.
        memset(&out, 0xCC, sizeof out);
        ASSERT_EQ(HDD_DecodeRECHeader(buf.data(), &out, m.systemType), 1);
        // WrongEndian is global state left by the decode just done, so it has to be read before
        // another header is decoded.
        EXPECT_EQ(WrongEndian, m.bigEndian);
        RecHeaderInfo want = in;
        KeepWhatFits(&want, m);
        ExpectSameRecord(out, want);
        // Nothing is written past the model's header.
        for (size_t i = m.headerEnd; i < buf.size(); i++) ASSERT_EQ(buf[i], 0) << "byte " << i;
      }
    }
  }
}

// Version bytes the encoders write.
TEST(RecHeaderCodec, EncodersWriteMagicAndVersionBytes) {
  struct Case {
    int systemType;
    size_t at;
    byte v0, v1;
  };
  // The bytes are given in buffer order. TF7k7HDPVR writes 0x50 0x00 although its other fields are
  // little-endian, so for this model the version bytes do not reveal the byte order.
  static const Case kCases[] = {
      {ST_S, 0, 0x50, 0x00},     {ST_T, 0, 0x50, 0x00},     {ST_C, 0, 0x50, 0x00},
      {ST_T5700, 0, 0x50, 0x00}, {ST_TMSS, 0, 0x00, 0x80},  {ST_TMST, 0, 0x00, 0x80},
      {ST_TMSC, 0, 0x00, 0x80},  {ST_T5800, 0, 0x50, 0x10}, {ST_TF7k7HDPVR, 1232, 0x50, 0x00},
  };
  RecHeaderInfo in;
  // The same record, with HeaderVersion 0x5000, goes to all the encoders. That T5800 still writes
  // 0x50 0x10 and the TMS types 0x00 0x80 shows that the version comes from the encoder and not
  // from the record.
  FillAll(&in, 3, kModels[0], 5, 5, false);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.systemType);
    std::vector<byte> buf(RECHEADER_BUFFER_SIZE, 0xA5);
    ASSERT_EQ(HDD_EncodeRECHeader(buf.data(), &in, c.systemType), 1);
    EXPECT_EQ(0, memcmp(&buf[c.at], "TFrc", 4));
    EXPECT_EQ(buf[c.at + 4], c.v0);
    EXPECT_EQ(buf[c.at + 5], c.v1);
  }
}

// Where a few fields land in each model's header, as the receivers lay them
// out (a round trip alone would not see an offset that both sides share).
TEST(RecHeaderCodec, FieldsLandAtTheModelsOffsets) {
  struct Case {
    int systemType;
    bool bigEndian;
    size_t serviceId, eventId, crypt, ext, trailerValue, psid;
  };
  // The offsets are absolute. For TF7k7HDPVR they include the 1232 bytes in front of its header:
  // service ID 1250 is 1232 + 18, event ID 1308 is 1232 + 76.
  static const Case kCases[] = {
      {ST_S, true, 18, 72, 1396, 360, 1656, 62},
      {ST_T, true, 18, 72, 1396, 360, 1656, 60},
      {ST_C, true, 18, 68, 1392, 356, 1652, 58},
      {ST_T5700, true, 18, 80, 1404, 368, 1664, 60},
      {ST_TMSS, false, 32, 72, 16, 360, 2124, 1406},
      {ST_TMST, false, 32, 72, 16, 360, 2124, 1404},
      {ST_TMSC, false, 32, 72, 16, 360, 2120, 1402},
      {ST_T5800, true, 18, 76, 1400, 364, 1660, 64},
      {ST_TF7k7HDPVR, false, 1250, 1308, 2632, 1596, 2892, 1298},
  };
  RecHeaderInfo in;
  // The fields not set below stay 0, so a value written to the wrong place reads back as 0 or as
  // another field's marker.
  memset(&in, 0, sizeof in);
  in.ServiceID = 0x1234;
  in.EventID = 0xA1B2C3D4;
  // In TMS headers this shares byte 16 with HeaderFlags. Those are 0 here, so the whole byte can
  // be compared with 3.
  in.CryptFlag = 3;
  in.ExtServiceID = 0x4711;
  in.TrailerValue = 0x0BADF00D;
  in.PSID = 0x0F0E;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.systemType);
    std::vector<byte> b(RECHEADER_BUFFER_SIZE);
    ASSERT_EQ(HDD_EncodeRECHeader(b.data(), &in, c.systemType), 1);
    // The values are put together by hand instead of with the codec's own getWord and getDword, so
    // an error in those readers cannot hide an error in the encoder.
    auto w16 = [&](size_t o) { return c.bigEndian ? b[o] << 8 | b[o + 1] : b[o] | b[o + 1] << 8; };
    // The halves are cast to dword before the shift, because 0xA1B2 shifted left by 16 does not
    // fit a signed int.
    auto w32 = [&](size_t o) {
      return c.bigEndian ? (dword)w16(o) << 16 | (dword)w16(o + 2) : (dword)w16(o + 2) << 16 | (dword)w16(o);
    };
    EXPECT_EQ(w16(c.serviceId), 0x1234);
    EXPECT_EQ(w32(c.eventId), 0xA1B2C3D4u);
    EXPECT_EQ(b[c.crypt], 3);
    EXPECT_EQ(w16(c.ext), 0x4711);
    EXPECT_EQ(w32(c.trailerValue), 0x0BADF00Du);
    EXPECT_EQ(w16(c.psid), 0x0F0E);
  }
}

// The transponder blocks, service bit fields, event duration bytes and name
// length of every model, byte by byte.
TEST(RecHeaderCodec, PackedFieldsLandWhereTheModelsKeepThem) {
  RecHeaderInfo in;
  memset(&in, 0, sizeof in);
  in.TPByte1 = 0x11;
  in.TPWord1 = 0x2233;
  in.TPByte3 = 0x44;
  in.TPByte5 = 0x55;
  in.TPWord32 = 0x66778899;
  in.PSID = 0xAABB;
  in.TPByte4 = 0xCC;
  in.TPByte6 = 0xDD;
  in.TPWord3 = 0xEEFF;
  in.NWID = 0x1357;
  in.TPWord2 = 0x2468;
  in.TPBits5 = 3;
  in.TPByte7 = 0x7A;
  // In the TMS satellite word these bits add up to 0x0CFB: 1, 5 << 1 = 0x0A, 1 << 4 = 0x10, 3 << 5
  // = 0x60, 9 << 7 = 0x480 and 1 << 11 = 0x800. The older satellite byte takes the first two from
  // the top instead: 0x80 + (5 << 4) = 0xD0.
  in.TPBit0 = 1;
  in.TPBits1 = 5;
  in.TPBit4 = 1;
  in.TPBits7 = 9;
  in.TPBit11 = 1;
  // TF7k7HDPVR adds the packed bits to this value: 0xB0 + 1 + (5 << 1) = 0xBB.
  in.TPByte2 = 0xB0;
  in.TPRaw1[0] = 0x91;
  in.TPRaw1[1] = 0x92;
  in.TPRaw2[0] = 0x93;
  in.TPRaw2[1] = 0x94;
  for (int i = 0; i < 8; i++) in.TPRaw3[i] = (byte)(0xA0 + i);
  // The same service fields pack differently per model. Older satellite: 0x155 << 6, 2 << 4 and
  // flags 3 give 0x5563. TMS satellite: 0x155, 2 << 10 and flags at bits 12 and 13 give 0x3955.
  in.ServiceIndex = 0x155;
  in.ServiceNumber = 2;
  // Flags A and B are set while C and D stay 0, so a layout with the flags in reverse order yields
  // a different word: 0x5563 against 0x556C.
  in.ServiceFlagA = 1;
  in.ServiceFlagB = 1;
  // 135 minutes are stored as 2 hours and 15 minutes, a byte for each. Which byte comes first
  // depends on the model, and the rows below pin that down.
  in.EventDuration = 135;
  strcpy(in.EventName, "abc");
  struct Case {
    int systemType;
    size_t offset;
    int width;  // 1, 2 or 4 bytes, in the model's byte order
    dword want;
  };
  static const Case kCases[] = {
      // TMS satellite (little-endian)
      {ST_TMSS, 30, 2, 0x3955}, {ST_TMSS, 1396, 1, 0x11}, {ST_TMSS, 1397, 2, 0x0CFB},
      {ST_TMSS, 1399, 1, 0x55}, {ST_TMSS, 1400, 4, 0x66778899}, {ST_TMSS, 1404, 2, 0x2468},
      {ST_TMSS, 1406, 2, 0xAABB}, {ST_TMSS, 1408, 2, 0x1357}, {ST_TMSS, 1410, 2, 0xEEFF},
      {ST_TMSS, 70, 1, 15}, {ST_TMSS, 71, 1, 2}, {ST_TMSS, 85, 1, 3}, {ST_TMSS, 87, 1, 'a'},
      // TMS terrestrial
      {ST_TMST, 1396, 1, 0x11}, {ST_TMST, 1397, 1, 0x33}, {ST_TMST, 1398, 1, 0x44},
      {ST_TMST, 1399, 1, 0x55}, {ST_TMST, 1400, 4, 0x66778899}, {ST_TMST, 1404, 2, 0xAABB},
      {ST_TMST, 1406, 1, 0xCC}, {ST_TMST, 1407, 1, 0xDD}, {ST_TMST, 1408, 2, 0xEEFF},
      {ST_TMST, 1410, 2, 0x1357},
      // TMS cable: the transponder word shifted left by 8
      {ST_TMSC, 1396, 4, 0x77889900}, {ST_TMSC, 1400, 2, 0x2468}, {ST_TMSC, 1402, 2, 0xAABB},
      {ST_TMSC, 1404, 2, 0xEEFF}, {ST_TMSC, 1406, 1, 3}, {ST_TMSC, 1407, 1, 0x7A},
      // older satellite (big-endian): flags D, C, B, A in bits 3-0
      {ST_S, 16, 2, 0x5563}, {ST_S, 52, 1, 0x11}, {ST_S, 53, 1, 0xD0}, {ST_S, 54, 1, 0x91},
      {ST_S, 55, 1, 0x92}, {ST_S, 56, 4, 0x66778899}, {ST_S, 60, 2, 0x2468}, {ST_S, 62, 2, 0xAABB},
      {ST_S, 64, 1, 0x93}, {ST_S, 66, 2, 0xEEFF}, {ST_S, 70, 1, 2}, {ST_S, 71, 1, 15},
      {ST_S, 85, 1, 3}, {ST_S, 87, 1, 'a'},
      // older terrestrial
      {ST_T, 16, 2, 0x5563}, {ST_T, 52, 2, 0x2233}, {ST_T, 54, 1, 0x44}, {ST_T, 55, 1, 0x55},
      {ST_T, 56, 4, 0x66778899}, {ST_T, 60, 2, 0xAABB}, {ST_T, 62, 1, 0xCC}, {ST_T, 63, 1, 0xDD},
      {ST_T, 64, 2, 0xEEFF}, {ST_T, 66, 2, 0x1357},
      // older cable: flags A, B, C, D in bits 3-0
      {ST_C, 16, 2, 0x556C}, {ST_C, 52, 4, 0x66778899}, {ST_C, 56, 2, 0x2468},
      {ST_C, 58, 2, 0xAABB}, {ST_C, 60, 2, 0xEEFF}, {ST_C, 62, 1, 3}, {ST_C, 63, 1, 0x7A},
      {ST_C, 66, 1, 2}, {ST_C, 67, 1, 15}, {ST_C, 81, 1, 3}, {ST_C, 83, 1, 'a'},
      // T5700: as the older terrestrial, then 8 raw bytes
      {ST_T5700, 16, 2, 0x556C}, {ST_T5700, 52, 2, 0x2233}, {ST_T5700, 66, 2, 0x1357},
      {ST_T5700, 68, 1, 0xA0}, {ST_T5700, 75, 1, 0xA7}, {ST_T5700, 78, 1, 2},
      {ST_T5700, 79, 1, 15}, {ST_T5700, 93, 1, 3}, {ST_T5700, 95, 1, 'a'},
      // T5800: the terrestrial block four bytes later
      {ST_T5800, 56, 2, 0x2233}, {ST_T5800, 58, 1, 0x44}, {ST_T5800, 59, 1, 0x55},
      {ST_T5800, 60, 4, 0x66778899}, {ST_T5800, 64, 2, 0xAABB}, {ST_T5800, 66, 1, 0xCC},
      {ST_T5800, 67, 1, 0xDD}, {ST_T5800, 68, 2, 0xEEFF}, {ST_T5800, 70, 2, 0x1357},
      {ST_T5800, 74, 1, 2}, {ST_T5800, 75, 1, 15}, {ST_T5800, 89, 1, 3},
      // TF7k7HDPVR (little-endian, 1232 bytes in): flags A-D in bits 15-12
      {ST_TF7k7HDPVR, 1248, 2, 0xC955}, {ST_TF7k7HDPVR, 1288, 1, 0x11},
      {ST_TF7k7HDPVR, 1289, 1, 0xBB}, {ST_TF7k7HDPVR, 1290, 1, 0x91},
      {ST_TF7k7HDPVR, 1292, 4, 0x66778899}, {ST_TF7k7HDPVR, 1296, 2, 0x2468},
      {ST_TF7k7HDPVR, 1298, 2, 0xAABB}, {ST_TF7k7HDPVR, 1300, 1, 0x93},
      {ST_TF7k7HDPVR, 1302, 2, 0xEEFF}, {ST_TF7k7HDPVR, 1306, 1, 15},
      {ST_TF7k7HDPVR, 1307, 1, 2}, {ST_TF7k7HDPVR, 1321, 1, 3}, {ST_TF7k7HDPVR, 1323, 1, 'a'},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.systemType << " offset " << c.offset);
    std::vector<byte> b(RECHEADER_BUFFER_SIZE);
    ASSERT_EQ(HDD_EncodeRECHeader(b.data(), &in, c.systemType), 1);
    // This relies on the numeric order of the ST_ constants: the big-endian types lie at or below
    // ST_T5700, except for ST_T5800. A new type has to be checked against this line.
    bool be = c.systemType <= ST_T5700 || c.systemType == ST_T5800;
    dword got = 0;
    for (int i = 0; i < c.width; i++) {
      // Big-endian gives the first byte the highest shift, little-endian the lowest. With width 2,
      // bytes 0x55 0x63 become 0x5563 for ST_S.
      got |= (dword)b[c.offset + i] << (8 * (be ? c.width - 1 - i : i));
    }
    EXPECT_EQ(got, c.want);
  }
}

// A name longer than the length byte can say is cut to 255 bytes, and the
// description starts right behind it.
TEST(RecHeaderCodec, OverlongEventNameIsCutToItsLengthByte) {
  for (const Model &m : kModels) {
    SCOPED_TRACE(m.name);
    int type = m.systemType;
    RecHeaderInfo in;
    memset(&in, 0, sizeof in);
    // 260 bytes are more than the length byte can count, and the zeroed record ends the string
    // right behind them.
    memset(in.EventName, 'n', 260);
    strcpy(in.EventDescription, "desc");
    std::vector<byte> buf(RECHEADER_BUFFER_SIZE);
    ASSERT_EQ(HDD_EncodeRECHeader(buf.data(), &in, type), 1);
    RecHeaderInfo out;
    ASSERT_EQ(HDD_DecodeRECHeader(buf.data(), &out, type), 1);
    EXPECT_EQ(std::string(out.EventName), std::string(255, 'n'));
    // What is left for the description depends on the model: 257 - 255 = 2 bytes keep "de", while
    // 273 - 255 = 18 hold all of "desc".
    EXPECT_EQ(std::string(out.EventDescription), std::string("desc").substr(0, m.textSize - 255));
  }
}

// ---------------------------------------------------------------- byte order

// A TMS satellite header written by hand with every multi-byte field
// big-endian, offsets as the receiver lays them out.
TEST(RecHeaderCodec, BigEndianTmsHeaderIsRecognisedByItsVersionBytes) {
  std::vector<byte> h(RECHEADER_BUFFER_SIZE, 0);
  // Local writers keep this header independent of the codec's own setWord and setDword.
  auto be16 = [&](size_t o, unsigned v) { h[o] = (byte)(v >> 8); h[o + 1] = (byte)v; };
  auto be32 = [&](size_t o, unsigned v) { be16(o, v >> 16); be16(o + 2, v & 0xFFFF); };
  memcpy(&h[0], "TFrc", 4);
  be16(4, 0x8000);
  h[7] = 0x05;
  be32(8, 0xD0791234);
  be16(12, 95);
  be16(14, 30);
  h[16] = 0x81;
  h[17] = 0xC5;
  h[29] = 1;
  // Flags A and B are 0x3000, service number 2 is 2 << 10 = 0x800 and the index is 0x155.
  be16(30, 0x3000 | 0x800 | 0x155);
  be16(32, 0x1234);
  be16(34, 0x0100);
  be16(36, 0x0200);
  be16(38, 0x0201);
  be16(40, 0x0202);
  memcpy(&h[42], "Kanal", 5);
  h[66] = 0x1B;
  h[70] = 15;
  h[71] = 2;
  be32(72, 0xCAFE);
  be32(76, 0xD0790800);
  be32(80, 0xD0790A0F);
  // The length byte alone separates name and description: there is no NUL between them, and 4
  // splits "NameText" into "Name" and "Text".
  h[85] = 4;
  memcpy(&h[87], "NameText", 8);
  be16(360, 0x1234);
  be16(362, 5);
  be32(364, 0xCAFE);
  memcpy(&h[368], "Lange", 5);
  // This word starts at an odd offset. 0x0A55 splits into bit 0 = 1, bits 1-3 = 2, bit 4 = 1, bits
  // 5-6 = 2, bits 7-10 = 4 and bit 11 = 1, as checked below.
  be16(1397, 0x0A55);
  be32(1400, 11778000);
  be16(1404, 27500);
  be16(1406, 1079);
  be16(1408, 1);
  be16(1410, 0x4242);
  be32(1412, 7);
  be32(2124, 0x01020304);
  RecHeaderInfo out;
  ASSERT_EQ(HDD_DecodeRECHeader(h.data(), &out, ST_TMSS), 1);
  EXPECT_TRUE(WrongEndian);
  EXPECT_EQ(out.HeaderVersion, 0x8000);
  EXPECT_EQ(out.StartTime, 0xD0791234u);
  EXPECT_EQ(out.DurationMin, 95);
  EXPECT_EQ(out.DurationSec, 30);
  EXPECT_EQ(out.CryptFlag, 1);
  EXPECT_EQ(out.HeaderFlags, 0x80);
  EXPECT_EQ(out.ADCopyFlag, 0x80u);
  EXPECT_EQ(out.TSFlag, 0x40u);
  EXPECT_EQ(out.Flags2, 0x05);
  EXPECT_EQ(out.HeaderReserved1[1], 0x05);
  EXPECT_EQ(out.ServiceIndex, 0x155);
  EXPECT_EQ(out.ServiceNumber, 2);
  EXPECT_EQ(out.ServiceFlagA, 1);
  EXPECT_EQ(out.ServiceFlagB, 1);
  EXPECT_EQ(out.ServiceFlagC, 0);
  EXPECT_EQ(out.ServiceID, 0x1234);
  EXPECT_EQ(out.PMTPID, 0x100);
  EXPECT_EQ(out.PCRPID, 0x200);
  EXPECT_EQ(out.VideoPID, 0x201);
  EXPECT_EQ(out.AudioPID, 0x202);
  EXPECT_STREQ(out.ServiceName, "Kanal");
  EXPECT_EQ(out.EventDuration, 135u);
  EXPECT_EQ(out.EventID, 0xCAFEu);
  EXPECT_EQ(out.EventStartTime, 0xD0790800u);
  EXPECT_EQ(out.EventEndTime, 0xD0790A0Fu);
  EXPECT_STREQ(out.EventName, "Name");
  EXPECT_STREQ(out.EventDescription, "Text");
  EXPECT_EQ(out.ExtServiceID, 0x1234);
  EXPECT_EQ(out.ExtTextLength, 5);
  EXPECT_EQ(out.ExtEventID, 0xCAFEu);
  EXPECT_STREQ(out.ExtText, "Lange");
  EXPECT_EQ(out.TPBit0, 1);
  EXPECT_EQ(out.TPBits1, 2);
  EXPECT_EQ(out.TPBit4, 1);
  EXPECT_EQ(out.TPBits5, 2);
  EXPECT_EQ(out.TPBits7, 4);
  EXPECT_EQ(out.TPBit11, 1);
  EXPECT_EQ(out.TPWord32, 11778000u);
  EXPECT_EQ(out.TPWord2, 27500);
  EXPECT_EQ(out.PSID, 1079);
  EXPECT_EQ(out.NWID, 1);
  EXPECT_EQ(out.TPWord3, 0x4242);
  EXPECT_EQ(out.TrailerCount, 7u);
  EXPECT_EQ(out.TrailerValue, 0x01020304u);
}

TEST(RecHeaderCodec, VersionBytesDecideTheByteOrder) {
  struct Case {
    byte v0, v1;
    bool bigEndian;
    word version;
  };
  // In these rows a first byte of 0x80 or 0x50 means big-endian. Versions that are not known, such
  // as 0x34 0x12 or two zeros, are read as little-endian.
  static const Case kCases[] = {
      {0x80, 0x00, true, 0x8000},  {0x50, 0x00, true, 0x5000},  {0x50, 0x10, true, 0x5010},
      {0x00, 0x80, false, 0x8000}, {0x00, 0x50, false, 0x5000}, {0x10, 0x50, false, 0x5010},
      {0x34, 0x12, false, 0x1234}, {0x00, 0x00, false, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << (int)c.v0 << " " << (int)c.v1);
    std::vector<byte> h(RECHEADER_BUFFER_SIZE, 0);
    memcpy(&h[0], "TFrc", 4);
    h[4] = c.v0;
    h[5] = c.v1;
    h[38] = 0x01;  // video PID 0x0102 big-endian, 0x0201 little-endian
    h[39] = 0x02;
    RecHeaderInfo out;
    // The system type stays the same for all rows, so a change in byte order can only come from
    // the version bytes.
    ASSERT_EQ(HDD_DecodeRECHeader(h.data(), &out, ST_TMSS), 1);
    EXPECT_EQ(WrongEndian, c.bigEndian);
    EXPECT_EQ(out.HeaderVersion, c.version);
    EXPECT_EQ(out.VideoPID, c.bigEndian ? 0x0102 : 0x0201);
  }
}

// ---------------------------------------------------------------- dispatcher

TEST(RecHeaderCodec, DispatcherByMagicAndSystemType) {
  RecHeaderInfo in;
  FillAll(&in, 5, kModels[4], 10, 10, false);
  std::vector<byte> tms(RECHEADER_BUFFER_SIZE);
  ASSERT_EQ(HDD_EncodeRECHeader(tms.data(), &in, ST_TMSS), 1);
  struct Case {
    const char *name;
    int systemType;
    bool spoilMagic;
    int want;
    bool decoded;  // fields beyond magic and version
  };
  // Types 13 and 200 count as success although just magic and version are filled in, so a return
  // value of 1 does not promise a decoded record. Types 9, 10 and 12 are refused.
  static const Case kCases[] = {
      {"TMS satellite", ST_TMSS, false, 1, true},
      {"type 13: magic and version only", 13, false, 1, false},
      {"type 200", 200, false, 1, false},
      {"type 12", 12, false, 0, false},
      {"type 9", 9, false, 0, false},
      {"type 10", 10, false, 0, false},
      {"no TFrc", ST_TMSS, true, 0, false},
      {"no TFrc, type 13", 13, true, 0, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<byte> h = tms;
    if (c.spoilMagic) h[3] = 'C';
    RecHeaderInfo out;
    memset(&out, 0xCC, sizeof out);
    EXPECT_EQ(HDD_DecodeRECHeader(h.data(), &out, c.systemType), c.want);
    // The magic is stored even when it is wrong: 'C' is 0x43, hence 0x54467243. The version is
    // then left at 0, whereas a refused system type still gets both.
    EXPECT_EQ(out.HeaderMagic, c.spoilMagic ? 0x54467243u : 0x54467263u);
    EXPECT_EQ(out.HeaderVersion, c.spoilMagic ? 0 : 0x8000);
    EXPECT_EQ(out.ServiceID, c.decoded ? in.ServiceID : 0);
    // Everything after the version is cleared when nothing more is decoded.
    if (!c.decoded) {
      RecHeaderInfo zero;
      memset(&zero, 0, sizeof zero);
      zero.HeaderMagic = out.HeaderMagic;
      zero.HeaderVersion = out.HeaderVersion;
      ExpectSameRecord(out, zero);
    }
  }
  EXPECT_EQ(HDD_DecodeRECHeader(nullptr, &in, ST_TMSS), 0);
  EXPECT_EQ(HDD_DecodeRECHeader(tms.data(), nullptr, ST_TMSS), 0);
}

TEST(RecHeaderCodec, EncoderRefusesUnsupportedTypesAndClearsTheBuffer) {
  RecHeaderInfo in;
  FillAll(&in, 6, kModels[4], 10, 10, false);
  struct Case {
    int systemType, want;
  };
  // Types 13 and 99 report success without writing anything, not even the magic; the comparison
  // with an all-zero buffer below holds for them as well as for the refused types.
  static const Case kCases[] = {{9, 0}, {10, 0}, {12, 0}, {13, 1}, {99, 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.systemType);
    std::vector<byte> buf(RECHEADER_BUFFER_SIZE, 0xA5);
    EXPECT_EQ(HDD_EncodeRECHeader(buf.data(), &in, c.systemType), c.want);
    EXPECT_EQ(std::vector<byte>(RECHEADER_BUFFER_SIZE, 0), buf);
  }
  std::vector<byte> buf(RECHEADER_BUFFER_SIZE);
  EXPECT_EQ(HDD_EncodeRECHeader(nullptr, &in, ST_TMSS), 0);
  EXPECT_EQ(HDD_EncodeRECHeader(buf.data(), nullptr, ST_TMSS), 0);
}

// ---------------------------------------------------------------- extended event block

TEST(RecHeaderCodec, ExtendedBlockSplitTextLengthAndLineBreaks) {
  struct Case {
    const char *name;
    std::string stored;  // text bytes at O + 8
    word length;         // stored length word
    byte split;
    std::string decoded;  // ExtText, with its NULs, up to length + 1 bytes
    word wantLength;
    bool reencodes;       // encoding gives back the stored bytes
  };
  // The split form swaps its parts: "items", NUL, "text" is stored, and "text", NUL, "items", NUL
  // is decoded. The length stays 10, one less than the decoded bytes. The strings get explicit
  // sizes because a plain literal would end at its first NUL. Replacing backslash-n shortens the
  // text to 7 bytes while the length remains 8, so that row cannot be encoded back.
  const Case kCases[] = {
      {"split text", std::string("items\0text", 10), 10, 1, std::string("text\0items\0", 11), 10, true},
      {"split flag without a NUL", "whole", 5, 1, std::string("whole\0", 6), 5, true},
      {"plain text", "plain text", 10, 0, "plain text", 10, true},
      {"backslash-n becomes 0x8A", "one\\ntwo", 8, 0, "one\x8Atwo", 8, false},
      {"length 2000 is cut", std::string(1024, 'x'), 2000, 0, std::string(1023, 'x'), 1023, false},
      {"length 1024 is cut", std::string(1024, 'y'), 1024, 0, std::string(1023, 'y'), 1023, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // The version bytes set below tell the decoder which order applies, so they have to agree with
    // the order used for the other fields.
    for (bool be : {false, true}) {
      std::vector<byte> h(RECHEADER_BUFFER_SIZE, 0);
      memcpy(&h[0], "TFrc", 4);
      h[4] = be ? 0x80 : 0x00;
      h[5] = be ? 0x00 : 0x80;
      setWord(&h[360], 0x4711, be);
      setWord(&h[362], c.length, be);
      setDword(&h[364], 0x01020304, be);
      memcpy(&h[368], c.stored.data(), c.stored.size());
      // The split byte follows the 1024 bytes of text directly: 368 + 1024 = 1392. The three
      // reserved bytes come after it.
      h[1392] = c.split;
      h[1393] = 0x11;
      h[1395] = 0x33;
      std::vector<byte> before = h;
      RecHeaderInfo out;
      ASSERT_EQ(HDD_DecodeRECHeader(h.data(), &out, ST_TMSS), 1);
      EXPECT_EQ(h, before) << "the caller's buffer is not changed";
      EXPECT_EQ(out.ExtServiceID, 0x4711);
      EXPECT_EQ(out.ExtEventID, 0x01020304u);
      EXPECT_EQ(out.ExtTextLength, c.wantLength);
      EXPECT_EQ(out.ExtTextSplit, c.split);
      EXPECT_EQ(out.ExtReserved[0], 0x11);
      EXPECT_EQ(out.ExtReserved[2], 0x33);
      // The explicit size makes the comparison run across embedded NULs, where a plain string
      // comparison would stop after the first part.
      EXPECT_EQ(std::string(out.ExtText, c.decoded.size()), c.decoded);
      EXPECT_EQ(out.ExtText[c.decoded.size()], 0);
      if (c.reencodes) {
        std::vector<byte> again(RECHEADER_BUFFER_SIZE, 0);
        // The block encoder is called directly with the block's offset, 360, and the byte order,
        // so the header around it plays no part in the result.
        EncodeExtInfo(again.data(), 360, &out, be);
        EXPECT_EQ(std::string((const char *)&again[368], c.length), c.stored.substr(0, c.length));
        EXPECT_EQ(getWord(&again[362], be), c.length);
        EXPECT_EQ(getWord(&again[360], be), 0x4711);
      }
    }
  }
}

// ---------------------------------------------------------------- hostile headers

// Lengths and bytes at their extremes decode without reading or writing
// outside the header, and every text stays terminated.
TEST(RecHeaderCodec, HostileHeadersStayInside) {
  for (const Model &m : kModels) {
    // 0x00 gives empty texts, 0xFF drives the length byte and the length word to their maximum,
    // and 0x5C is the backslash that starts the sequence the extended text decoder replaces.
    for (int fill : {0x00, 0xFF, 0x5C}) {
      SCOPED_TRACE(testing::Message() << m.name << " fill " << fill);
      // Exactly the bytes a model's header may occupy, so that any read beyond
      // it is caught by the sanitizer build.
      std::vector<byte> h(m.headerEnd, (byte)fill);
      // Without the magic the dispatcher would refuse the header before any of the lengths were
      // looked at.
      memcpy(&h[m.magicAt], "TFrc", 4);
      RecHeaderInfo out;
      ASSERT_EQ(HDD_DecodeRECHeader(h.data(), &out, m.systemType), 1);
      EXPECT_LE(strlen(out.EventName), 255u);
      EXPECT_LE(strlen(out.EventName) + strlen(out.EventDescription), m.textSize);
      EXPECT_LE(strlen(out.ServiceName), m.nameSize);
      EXPECT_LE(out.ExtTextLength, 1023);
      // strnlen stops at the end of the array, so a missing NUL shows up as a result equal to the
      // array size and not as a read past it.
      EXPECT_LT(strnlen(out.ExtText, sizeof out.ExtText), sizeof out.ExtText);
    }
  }
}

// ---------------------------------------------------------------- readers

TEST(RecHeaderBytes, ReadersAndWritersAtOddAddresses) {
  struct Case {
    bool bigEndian;
    byte bytes[4];
    word w;
    dword d;
  };
  // Bytes with the top bit set, 0xFF and 0x80, would disturb the higher bytes of the result if
  // they were sign-extended on the way.
  static const Case kCases[] = {
      {true, {0x12, 0x34, 0x56, 0x78}, 0x1234, 0x12345678},
      {false, {0x12, 0x34, 0x56, 0x78}, 0x3412, 0x78563412},
      {true, {0xFF, 0x00, 0x80, 0x01}, 0xFF00, 0xFF008001},
      {false, {0xFF, 0x00, 0x80, 0x01}, 0x00FF, 0x018000FF},
  };
  for (const Case &c : kCases) {
    // The offsets leave at least one guard byte on either side: the smallest is 1, and the largest
    // ends at 5 + 4 = 9 of 12.
    for (size_t odd : {1, 3, 5}) {
      SCOPED_TRACE(testing::Message() << (c.bigEndian ? "BE" : "LE") << " at +" << odd);
      byte buf[12];
      memset(buf, 0xEE, sizeof buf);
      memcpy(buf + odd, c.bytes, 4);
      EXPECT_EQ(getWord(buf + odd, c.bigEndian), c.w);
      EXPECT_EQ(getDword(buf + odd, c.bigEndian), c.d);
      byte out[12];
      memset(out, 0xEE, sizeof out);
      setDword(out + odd, c.d, c.bigEndian);
      EXPECT_EQ(0, memcmp(out + odd, c.bytes, 4));
      // The bytes on both sides must still hold the filler, which shows that exactly four bytes
      // were written.
      EXPECT_EQ(out[odd - 1], 0xEE);
      EXPECT_EQ(out[odd + 4], 0xEE);
      // The filler is renewed because setDword has overwritten the third byte, which now serves as
      // the guard behind the two bytes of setWord.
      memset(out, 0xEE, sizeof out);
      setWord(out + odd, c.w, c.bigEndian);
      EXPECT_EQ(0, memcmp(out + odd, c.bytes, 2));
      EXPECT_EQ(out[odd + 2], 0xEE);
    }
  }
}

}  // namespace
