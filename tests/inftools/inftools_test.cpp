// Single-field accessors of the ".inf" header on real files in a box root:
// each reader and writer against a poisoned 2128-byte header, the results on
// null/empty paths, missing and short files, and the rule that no accessor
// ever creates a file or touches bytes other than its own field.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <utime.h>

#include <functional>
#include <string>

#include "app/InfTools.h"
#include "tests/support/boxhost.h"

namespace {

const char kRec[] = "/mnt/hd/DataFiles/Film.rec";
// The name of kRec with ".inf" added. The accessors are tried with both names and must reach this
// one file.
const char kInf[] = "/mnt/hd/DataFiles/Film.rec.inf";
const char kMissing[] = "/mnt/hd/DataFiles/None.rec";

// A header of 2128 bytes whose every byte differs from its neighbours, so a
// stray write anywhere shows.
std::string Poisoned() {
  std::string h(2128, '\0');
  // Multiples of 7 repeat modulo 256 only after 256 bytes, so a field copied to a nearby offset
  // shows as well. The first bytes are 0x5A, 0x5D and 0x54.
  for (size_t i = 0; i < h.size(); i++) h[i] = (char)(0x5A ^ (i * 7));
  return h;
}

// Overwrites in place and never lengthens h, so off plus the number of bytes must stay within the
// header. The low byte of each int is stored.
void Put(std::string &h, size_t off, std::initializer_list<int> bytes) {
  for (int b : bytes) h[off++] = (char)b;
}

class InfToolsTest : public BoxHostTest {
 protected:
  // ASSERT_TRUE in a helper leaves just the helper: after a failed write the calling test is
  // marked as failed but runs on.
  void WriteInf(const std::string &h) { ASSERT_TRUE(box.WriteFile(kInf, h)); }
  std::string ReadInf() { return box.ReadFile(kInf); }
  // Sets the file's time far back, so that any write moves it.
  void AgeInf() {
    struct utimbuf ut = {1000000000, 1000000000};
    ASSERT_EQ(utime(box.Host(kInf).c_str(), &ut), 0);
  }
  time_t InfMtime() {
    struct stat st;
    // A file that cannot be examined gives 0, which differs from the aged time and would therefore
    // count as written.
    return stat(box.Host(kInf).c_str(), &st) == 0 ? st.st_mtime : 0;
  }
};

// ---------------------------------------------------------------- readers

struct ReaderCase {
  const char *name;
  size_t offset;                       // field bytes placed into the header
  std::initializer_list<int> bytes;
  // Wide enough for each result in the table, so flags, bytes and 32-bit values can share one
  // comparison without losing bits or turning negative.
  std::function<int64_t(const char *)> read;
  int64_t want;       // from the header
  int64_t missing;    // no information file
  int64_t nullPath;   // NULL and ""
  int64_t shortFile;  // a file of 6 bytes
};

// Fields are little-endian: 0x34 0x12 reads as 0x1234. A duration is 16 bits of minutes followed
// by seconds, so 95 and 30 give 95 * 60 + 30 = 5730, and the largest minute count gives 3932159,
// more than 16 bits hold. Failure values differ between readers: the stream type falls back to
// 0xFF, the crypt byte to 2 for a missing or short file but to 0 for a bad path. HD means exactly
// 0x1A and 0x1B; the neighbours on both sides are tried.
const ReaderCase kReaders[] = {
    {"video PID", 38, {0x34, 0x12}, [](const char *p) { return (int64_t)GetVideoPidFromInf(p); },
     0x1234, 0, 0, 0},
    {"start time", 8, {0x01, 0x02, 0x79, 0xD0},
     [](const char *p) { return (int64_t)GetTimeStampFromInf(p); }, 0xD0790201, 0, 0, 0},
    {"duration 95:30", 12, {95, 0, 30, 0}, [](const char *p) { return (int64_t)GetDurationFromInf(p); },
     5730, 0, 0, 0},
    {"duration over 16 bits of minutes", 12, {0xFF, 0xFF, 59, 0},
     [](const char *p) { return (int64_t)GetDurationFromInf(p); }, 65535L * 60 + 59, 0, 0, 0},
    {"radio service", 29, {1}, [](const char *p) { return (int64_t)isRadioService(p); }, 1, 0, 0, 0},
    {"TV service", 29, {0}, [](const char *p) { return (int64_t)isRadioService(p); }, 0, 0, 0, 0},
    {"service type 2 is not radio", 29, {2}, [](const char *p) { return (int64_t)isRadioService(p); },
     0, 0, 0, 0},
    {"video stream type", 66, {0x02}, [](const char *p) { return (int64_t)GetVideoStreamType(p); },
     0x02, 0xFF, 0xFF, 0xFF},
    {"HD stream 0x1B", 66, {0x1B}, [](const char *p) { return (int64_t)isHDVideoStream(p); }, 1, 0, 0, 0},
    {"HD stream 0x1A", 66, {0x1A}, [](const char *p) { return (int64_t)isHDVideoStream(p); }, 1, 0, 0, 0},
    {"0x1C is not HD", 66, {0x1C}, [](const char *p) { return (int64_t)isHDVideoStream(p); }, 0, 0, 0, 0},
    {"0x19 is not HD", 66, {0x19}, [](const char *p) { return (int64_t)isHDVideoStream(p); }, 0, 0, 0, 0},
    {"HD by inf 0x1B", 66, {0x1B}, [](const char *p) { return (int64_t)isHDbyINF(p); }, 1, 0, 0, 0},
    {"not HD by inf 0x02", 66, {0x02}, [](const char *p) { return (int64_t)isHDbyINF(p); }, 0, 0, 0, 0},
    {"crypt byte with upper bits", 16, {0xC3}, [](const char *p) { return (int64_t)GetCryptFlag(p); },
     0xC3, 2, 0, 2},
    {"crypt byte free-to-air", 16, {0x00}, [](const char *p) { return (int64_t)GetCryptFlag(p); }, 0, 2,
     0, 2},
    {"CI+ flag", 26, {0x05}, [](const char *p) { return (int64_t)isCIPRec(p); }, 1, 0, 0, 0},
    {"no CI+ flag", 26, {0x00}, [](const char *p) { return (int64_t)isCIPRec(p); }, 0, 0, 0, 0},
};

TEST_F(InfToolsTest, ReadersOnHeaderMissingFileAndBadPaths) {
  for (const ReaderCase &c : kReaders) {
    SCOPED_TRACE(c.name);
    std::string h = Poisoned();
    Put(h, c.offset, c.bytes);
    WriteInf(h);
    // The recording's path and the information file's own address the same file.
    EXPECT_EQ(c.read(kRec), c.want);
    EXPECT_EQ(c.read(kInf), c.want);
    EXPECT_EQ(c.read(kMissing), c.missing);
    EXPECT_EQ(c.read(nullptr), c.nullPath);
    EXPECT_EQ(c.read(""), c.nullPath);
    EXPECT_FALSE(box.Exists("/mnt/hd/DataFiles/None.rec.inf"));
    // Reading must leave the header byte for byte as it was.
    EXPECT_EQ(ReadInf(), h);
    // Six bytes end before the lowest offset in the table, which is 8, so no reader can find its
    // field.
    WriteInf(h.substr(0, 6));
    EXPECT_EQ(c.read(kRec), c.shortFile);
  }
}

TEST_F(InfToolsTest, GetScanFlags) {
  struct Case {
    const char *name;
    int stored;
    // The expected outputs are the masked bits themselves, not 0 or 1: 0x0A is 0x02 plus 0x08, so
    // the second output is 2 and the fourth is 8.
    byte want[5];
  };
  static const Case kCases[] = {
      {"0x0A", 0x0A, {0, 0x02, 0, 0x08, 0}},
      {"all and the reserved bits", 0xFF, {0x01, 0x02, 0x04, 0x08, 0x10}},
      {"reserved bits only", 0xE0, {0, 0, 0, 0, 0}},
      {"scanned and scrambled", 0x11, {0x01, 0, 0, 0, 0x10}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string h = Poisoned();
    Put(h, 7, {c.stored});
    WriteInf(h);
    byte out[5];
    // A filler that is neither 0 nor one of the flag values, so an output that was left alone
    // cannot pass for a cleared flag.
    memset(out, 0x77, sizeof out);
    EXPECT_EQ(GetScanFlagsFromInf(kRec, &out[0], &out[1], &out[2], &out[3], &out[4]), 1);
    for (int i = 0; i < 5; i++) EXPECT_EQ(out[i], c.want[i]) << "output " << i;
    // Null outputs are skipped, the others still filled.
    byte only = 0x77;
    EXPECT_EQ(GetScanFlagsFromInf(kInf, nullptr, nullptr, nullptr, &only, nullptr), 1);
    EXPECT_EQ(only, c.want[3]);
  }
  byte out = 0x77;
  EXPECT_EQ(GetScanFlagsFromInf(nullptr, &out, &out, &out, &out, &out), 0);
  EXPECT_EQ(GetScanFlagsFromInf("", &out, &out, &out, &out, &out), 0);
  // A missing file still returns 1 although nothing is stored, unlike a null or empty path, which
  // returns 0. The result therefore does not tell a caller that the outputs were filled; out keeps
  // its 0x77 through all three calls.
  EXPECT_EQ(GetScanFlagsFromInf(kMissing, &out, &out, &out, &out, &out), 1);
  EXPECT_EQ(out, 0x77);
  EXPECT_FALSE(box.Exists("/mnt/hd/DataFiles/None.rec.inf"));
}

// ---------------------------------------------------------------- writers

TEST_F(InfToolsTest, SetCryptFlagRewritesOnlyOnChange) {
  struct Case {
    int stored, crypted, want;
    bool written;
  };
  // A non-zero crypted leads to 0x01. Zero leads to 0x02, except that a stored 0x00 stays 0x00.
  // The comparison is on the whole byte: 0xC1 with crypted 1 is rewritten to 0x01 and loses its
  // upper bits, and 0x80 with crypted 0 counts as not zero and becomes 0x02.
  static const Case kCases[] = {
      {0x00, 0, 0x00, false}, {0x00, 1, 0x01, true},  {0x01, 1, 0x01, false},
      {0x01, 0, 0x02, true},  {0x03, 0, 0x02, true},  {0x02, 0, 0x02, false},
      {0x03, 7, 0x01, true},  {0xC1, 1, 0x01, true},  {0x80, 0, 0x02, true},
      {0x02, 1, 0x01, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << " crypted " << c.crypted);
    std::string h = Poisoned();
    Put(h, 16, {c.stored});
    WriteInf(h);
    // Has to follow WriteInf, which would otherwise set the time anew.
    AgeInf();
    SetCryptFlag(kRec, c.crypted);
    std::string want = h;
    want[16] = (char)c.want;
    EXPECT_EQ(ReadInf(), want);
    // For rows where stored and wanted byte are equal the content cannot show a rewrite; the file
    // time does.
    EXPECT_EQ(InfMtime() != 1000000000, c.written);
  }
}

TEST_F(InfToolsTest, FieldWritersChangeOnlyTheirField) {
  // The flag writer takes pointers: null keeps a flag, a pointer to 0 clears it and one to any
  // other value sets it, for which seven stands.
  const byte one = 1, zero = 0, seven = 7;
  struct Case {
    const char *name;
    size_t offset;
    std::initializer_list<int> before, after;
    std::function<void(const char *)> write;
  };
  // Not static, because the lambdas refer to the local bytes above. 0x1111 * 60 + 42 = 262182
  // seconds must split into the minutes 0x1111 and 42 seconds. In the 0xE5 row bit 0x01 is
  // cleared, 0x02 set, 0x04 cleared and 0x08 set, which gives 0xEA; the null fifth pointer leaves
  // 0x10 as it was. Clearing the TS flag takes away 0x40 alone: 0xFF becomes 0xBF.
  const Case kCases[] = {
      {"duration 5730 s", 12, {1, 2, 3, 4}, {95, 0, 30, 0}, [](const char *p) { SetDurationInInf(p, 5730); }},
      {"duration over 16 bits of minutes", 12, {1, 2, 3, 4}, {0x11, 0x11, 0x2A, 0},
       [](const char *p) { SetDurationInInf(p, 0x1111 * 60 + 42); }},
      {"TS flag cleared", 17, {0xFF}, {0xBF}, [](const char *p) { ClearTSFlag(p); }},
      {"TS flag already clear", 17, {0x80}, {0x80}, [](const char *p) { ClearTSFlag(p); }},
      {"scanned set, others kept", 7, {0xFE}, {0xFF},
       [&](const char *p) { SetScanFlagsFromInf(p, &one, nullptr, nullptr, nullptr, nullptr); }},
      {"zero clears, non-zero sets", 7, {0xE5}, {0xEA},
       [&](const char *p) { SetScanFlagsFromInf(p, &zero, &seven, &zero, &one, nullptr); }},
      {"all cleared, reserved kept", 7, {0xFF}, {0xE0},
       [&](const char *p) { SetScanFlagsFromInf(p, &zero, &zero, &zero, &zero, &zero); }},
      {"no pointers", 7, {0x15}, {0x15},
       [&](const char *p) { SetScanFlagsFromInf(p, nullptr, nullptr, nullptr, nullptr, nullptr); }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string h = Poisoned();
    Put(h, c.offset, c.before);
    WriteInf(h);
    c.write(kRec);
    // Built from the same poisoned header, so a stray write at any other offset makes the
    // comparison fail.
    std::string want = h;
    Put(want, c.offset, c.after);
    EXPECT_EQ(ReadInf(), want);
    // The same through the information file's own name.
    WriteInf(h);
    c.write(kInf);
    EXPECT_EQ(ReadInf(), want);
    // Never a new file.
    c.write(kMissing);
    c.write("");
    c.write(nullptr);
    EXPECT_FALSE(box.Exists("/mnt/hd/DataFiles/None.rec.inf"));
    EXPECT_FALSE(box.Exists("/mnt/hd/DataFiles/None.rec"));
  }
  EXPECT_EQ(SetScanFlagsFromInf(nullptr, &one, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(SetScanFlagsFromInf("", &one, nullptr, nullptr, nullptr, nullptr), 0);
  // Returns 1 as the reader does: a missing file is not reported as an error, a null or empty path
  // is.
  EXPECT_EQ(SetScanFlagsFromInf(kMissing, &one, nullptr, nullptr, nullptr, nullptr), 1);
  SetCryptFlag(kMissing, 1);
  EXPECT_FALSE(box.Exists("/mnt/hd/DataFiles/None.rec.inf"));
}

// ---------------------------------------------------------------- other helpers

TEST(InfTools, CryptFlagStrings) {
  struct Case {
    int value;
    const char *text;
  };
  // Only the exact values 0 to 3 have a text. 0x41 shows that upper bits are not masked off first;
  // it does not read as "crypted".
  static const Case kCases[] = {{0, "FTA"},   {1, "crypted"}, {2, "uncrypted"}, {3, "partly crypted"},
                                {4, "???"},   {0x41, "???"},  {0xFF, "???"}};
  for (const Case &c : kCases) EXPECT_STREQ(GetCryptFlagString((byte)c.value), c.text) << c.value;
}

TEST_F(InfToolsTest, HasInfAndHasNavRemoveEmptySidecars) {
  struct Case {
    const char *name;
    // These checks have a side effect: an empty file counts as absent and is deleted by the
    // question itself.
    std::function<bool(const char *)> has;
    const char *arg;
    const char *file;  // what is looked at
    bool filled, want;
  };
  const Case kCases[] = {
      {"inf present", hasINF, kRec, kInf, true, true},
      {"inf by its own name", hasINF, kInf, kInf, true, true},
      {"empty inf is removed", hasINF, kRec, kInf, false, false},
      {"nav present", hasNAV, kRec, "/mnt/hd/DataFiles/Film.rec.nav", true, true},
      {"empty nav is removed", hasNAV, kRec, "/mnt/hd/DataFiles/Film.rec.nav", false, false},
      // ".nav" is always appended.
      {"nav of an inf name", hasNAV, kInf, "/mnt/hd/DataFiles/Film.rec.inf.nav", true, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(box.WriteFile(c.file, c.filled ? "x" : ""));
    EXPECT_EQ(c.has(c.arg), c.want);
    // Present after the call exactly if it had content: a filled file must survive and an empty
    // one must be gone.
    EXPECT_EQ(box.Exists(c.file), c.filled);
  }
  EXPECT_FALSE(hasINF(kMissing));
  EXPECT_FALSE(hasNAV(kMissing));
  EXPECT_FALSE(hasINF(nullptr));
  EXPECT_FALSE(hasNAV(""));
  EXPECT_FALSE(box.Exists("/mnt/hd/DataFiles/None.rec.inf"));
}

TEST_F(InfToolsTest, RepairTimeStampFromStartTime) {
  struct Case {
    const char *name;
    // The upper 16 bits are the MJD day, then one byte each for hour and minute. 59248 is 59248 -
    // 40587 = 18661 days after 1970-01-01, and 04:05 adds 14700 seconds with no time zone applied.
    // The limit 0xD0790000 is itself refused; one minute more is accepted.
    dword start;
    bool want;
    time_t mtime;  // expected afterwards
  };
  // MJD 53369 is 12782 days after 1970-01-01.
  static const Case kCases[] = {
      {"exactly the oldest trusted time", 0xD0790000, false, 1000000000},
      {"one minute later", 0xD0790001, true, 12782L * 86400 + 60},
      {"2021-02-03 04:05", (dword)(59248u << 16 | 4 << 8 | 5), true, 18661L * 86400 + 4 * 3600 + 5 * 60},
      {"zero", 0, false, 1000000000},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string h = Poisoned();
    // Stored low byte first at offset 8, where the start time reader of the table above looks.
    Put(h, 8, {(int)(c.start & 0xFF), (int)(c.start >> 8 & 0xFF), (int)(c.start >> 16 & 0xFF),
               (int)(c.start >> 24)});
    WriteInf(h);
    ASSERT_TRUE(box.WriteFile(kRec, "recording"));
    // Access time first, then modification time. The two differ so that the checks below can tell
    // them apart: the repair may move the second but has to keep the first.
    struct utimbuf ut = {999, 1000000000};
    ASSERT_EQ(utime(box.Host(kRec).c_str(), &ut), 0);
    // Must come back unchanged if the time is refused.
    dword out = 0x12345678;
    EXPECT_EQ(HDD_RepairTimeStamp(kRec, &out), c.want);
    struct stat st;
    ASSERT_EQ(stat(box.Host(kRec).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, c.mtime);
    EXPECT_EQ(st.st_atime, 999);
    EXPECT_EQ(out, c.want ? c.start : 0x12345678u);
    // The output pointer is optional. The answer is the same on a file repaired a moment ago, as
    // it depends on the stored start time.
    EXPECT_EQ(HDD_RepairTimeStamp(kRec, nullptr), c.want);
  }
  EXPECT_FALSE(HDD_RepairTimeStamp(kMissing, nullptr));
  EXPECT_FALSE(HDD_RepairTimeStamp(nullptr, nullptr));
  EXPECT_FALSE(HDD_RepairTimeStamp("", nullptr));
}

}  // namespace
