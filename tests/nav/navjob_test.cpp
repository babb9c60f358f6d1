// The nav job frame: video PID search, the encryption rules, replacing the old
// nav, stop requests and damaged or unusable recordings.
#include <gtest/gtest.h>
#include <unistd.h>

#include "nav/MvtSubs.h"
#include "tests/nav/navtest.h"

namespace {

using tsw::Bytes;

constexpr uint16_t kVideoPid = 0x0200;
const char *const kRec = "/mnt/hd/DataFiles/Doku.rec";
const std::string kNav = std::string(kRec) + ".nav";
const std::string kMvt = kNav + ".Mvt";
const std::string kInf = std::string(kRec) + ".inf";

void Append(Bytes &a, const Bytes &b) { a.insert(a.end(), b.begin(), b.end()); }

// An SD recording of n pictures (I every 12th, else P), one PES each with a
// PCR 40 ms after the previous; pictures listed in `scrambled` have every
// packet of their PES marked scrambled. Returns the picture start positions.
struct SDStream {
  int pictures = 200;
  std::vector<int> scrambled;
  bool pcr = true;
  int rawScrambledFirst = 0;  // scrambled video packets without PCR before everything
  size_t bigPicture = (size_t)-1;  // this picture's PES gets 1.2 MB of slice data
  int pesLength = 0;               // PES_packet_length of every video PES
};

std::vector<uint64_t> WriteSD(tsw::Writer &w, const SDStream &s) {
  std::vector<uint64_t> pics;
  for (int i = 0; i < s.rawScrambledFirst; i++) {
    tsw::PacketSpec p;
    p.pid = kVideoPid;
    p.scrambling = 2;
    w.Packet(p, Bytes(184, 0x5A));
  }
  for (int i = 0; i < s.pictures; i++) {
    Bytes es;
    bool intra = i % 12 == 0;
    if (intra) {
      Append(es, tsw::Mpeg2SequenceHeader());
      Append(es, tsw::Mpeg2GopHeader(true));
    }
    size_t at = es.size();
    Append(es, tsw::Mpeg2PictureHeader(i % 12, intra ? 1 : 2));
    Append(es, tsw::Mpeg2Slice((size_t)i == s.bigPicture ? 1200000 : 1000));
    uint64_t pts = 900000 + (uint64_t)i * 3600;
    tsw::PacketSpec extra;
    for (int k : s.scrambled)
      if (k == i) extra.scrambling = 2;
    auto lay = w.Pes(kVideoPid, tsw::PesHeader(0xE0, (int64_t)pts, -1, es.size(), s.pesLength),
                     es, s.pcr ? (int64_t)(pts - 30000) : -1, extra);
    pics.push_back(lay.bytePos[lay.headerSize + at]);
  }
  return pics;
}

class NavJob : public NavBoxTest {
 protected:
  void Save(const tsw::Writer &w, uint8_t cryptByte = 0) {
    ASSERT_TRUE(w.Save(box.Host(kRec)));
    ASSERT_TRUE(box.WriteFile(kInf, MakeInf(kVideoPid, 0x02, cryptByte)));
  }
  int CryptByte() { return InfCryptByte(box.ReadFile(kInf)); }
  // Every record points at a picture start code of the recording.
  void ExpectRecordsAtPictures(const std::vector<SDRec> &recs) {
    std::string rec = box.ReadFile(kRec);
    for (const SDRec &r : recs) {
      ASSERT_LT(r.picPos + 4, rec.size());
      EXPECT_EQ(std::string("\0\0\1\0", 4), rec.substr(r.picPos, 4)) << r.picPos;
    }
  }
};

// ---------------------------------------------------------------- video PID

TEST_F(NavJob, FindVPIDSearchesByTheRecordingsOwnUnitSize) {
  for (int unit : {188, 192}) {
    SCOPED_TRACE(unit);
    tsw::Writer w(unit);
    tsw::StreamSpec spec;
    spec.unitSize = unit;
    spec.videoPid = 0x0345;
    spec.pictures = 30;
    tsw::WriteSimpleStream(w, spec);
    ASSERT_TRUE(w.Save(box.Host(kRec)));
    unlink(box.Host(kInf).c_str());
    byte sid = 0x11;
    EXPECT_EQ(0x0345, FindVPID(kRec, &sid));
    EXPECT_EQ(0xE0, sid);
    EXPECT_EQ(0x0345, FindVPID(kRec, nullptr));
    // The .inf wins and reports no stream id.
    ASSERT_TRUE(box.WriteFile(kInf, MakeInf(0x0777, 0x02)));
    EXPECT_EQ(0x0777, FindVPID(kRec, &sid));
    EXPECT_EQ(0, sid);
  }
}

TEST_F(NavJob, NoVideoPidEndsTheJobWithoutANav) {
  tsw::Writer w(188);
  tsw::StreamSpec spec;
  spec.withVideo = false;
  tsw::WriteSimpleStream(w, spec);
  ASSERT_TRUE(w.Save(box.Host(kRec)));
  byte sid = 0x11;
  EXPECT_EQ(0, FindVPID(kRec, &sid));
  EXPECT_EQ(0, sid);
  RunJob(kRec);
  EXPECT_NE(std::string::npos, ReadLog(box).find("  ...found video stream at PID 0x0000"));
  EXPECT_EQ((std::vector<std::string>{"Doku.rec"}), box.List("/mnt/hd/DataFiles"));
  EXPECT_EQ(0, ThreadCommMvt.ThreadRunning);
}

// ---------------------------------------------------------------- encryption

struct CryptCase {
  const char *name;
  int startMs, blockMs;
  std::vector<int> scrambled;
  int rawFirst;
  bool pcr;
  bool stops;
  const char *logLine;  // expected in the log (null: none checked)
};

std::vector<int> Range(int from, int to, int step = 1) {
  std::vector<int> v;
  for (int i = from; i < to; i += step) v.push_back(i);
  return v;
}

TEST_F(NavJob, EncryptionRules) {
  const CryptCase cases[] = {
      {"long block inside the start window", 5000, 1000, Range(0, 100), 0, true, false,
       "  ...ignored a 4000ms encrypted block @ 00:00:04.000"},
      {"long block after the start window", 1000, 1000, Range(100, 140), 0, true, true, nullptr},
      {"block just as long as tolerated", 0, 1000, Range(100, 126), 0, true, false,
       "  ...ignored a 1040ms encrypted block @ 00:00:05.040"},
      {"30 short blocks", 0, 1000, Range(40, 100, 2), 0, true, false, nullptr},
      {"31 short blocks", 0, 1000, Range(40, 102, 2), 0, true, true,
       "  ...too many ignored crypted blocks."},
      {"1000 scrambled packets before any PCR", 0, 1000, {}, 1000, true, false, nullptr},
      {"1001 scrambled packets before any PCR", 0, 1000, {}, 1001, true, true,
       "  ...detected 1000 encrypted packets without a valid PCR."},
  };
  for (const CryptCase &c : cases) {
    SCOPED_TRACE(c.name);
    BoxRoot fresh;
    PrepareBox(fresh);
    tsw::Writer w(188);
    SDStream s;
    s.scrambled = c.scrambled;
    s.rawScrambledFirst = c.rawFirst;
    WriteSD(w, s);
    ASSERT_TRUE(w.Save(fresh.Host(kRec)));
    ASSERT_TRUE(fresh.WriteFile(kInf, MakeInf(kVideoPid, 0x02, 2)));
    JobSettings js;
    js.startMs = c.startMs;
    js.blockMs = c.blockMs;
    RunJob(kRec, js);
    EXPECT_EQ(c.stops ? 1 : 0, ThreadCommMvt.EncryptionAbort);
    EXPECT_FALSE(fresh.Exists(kMvt));
    EXPECT_EQ(!c.stops, fresh.Exists(kNav));
    EXPECT_EQ(c.stops ? 1 : 2, InfCryptByte(fresh.ReadFile(kInf)));
    if (c.logLine) {
      EXPECT_NE(std::string::npos, ReadLog(fresh).find(c.logLine)) << ReadLog(fresh);
    }
  }
}

// The HD job words its encryption lines differently.
TEST_F(NavJob, HDEncryptionLines) {
  tsw::Writer w(192);
  tsw::StreamSpec spec;
  spec.unitSize = 192;
  spec.h264 = true;
  spec.videoPid = kVideoPid;
  spec.pictures = 120;
  tsw::WriteSimpleStream(w, spec);
  // Scramble the video packets of pictures 40..79, one short block each
  // (every other PES), by setting the scrambling bits in place.
  int pes = -1;
  for (size_t at = 4; at + 188 <= w.data.size(); at += 192) {
    uint8_t *p = &w.data[at];
    if (((p[1] & 0x1F) << 8 | p[2]) != kVideoPid) continue;
    if (p[1] & 0x40) pes++;
    if (pes >= 40 && pes < 102 && pes % 2 == 0) p[3] |= 0x80;
  }
  ASSERT_TRUE(w.Save(box.Host(kRec)));
  ASSERT_TRUE(box.WriteFile(kInf, MakeInf(kVideoPid, 0x1B)));
  RunJob(kRec);
  EXPECT_EQ(1, ThreadCommMvt.IsHD);
  EXPECT_EQ(1, ThreadCommMvt.EncryptionAbort);
  std::string log = ReadLog(box);
  // One PES a frame with a PCR in its first packet: each block lasts 40 ms.
  EXPECT_NE(std::string::npos, log.find("  ...ignored a 40ms encrypted block @ "));
  EXPECT_NE(std::string::npos, log.find("  ...too many ignored encrypted blocks."));
  EXPECT_FALSE(box.Exists(kMvt));
  EXPECT_FALSE(box.Exists(kNav));
}

// ---------------------------------------------------------------- replacing the nav

TEST_F(NavJob, ActivateNewNavReplacesOnlyByALargerNav) {
  struct Case {
    const char *name;
    int oldSize;  // -1: no old nav
    int newSize;
    int keepOrig;
    int origSize;  // -1: no backup yet
    int navAfter, origAfter;  // sizes afterwards (-1: missing)
  };
  static const Case kCases[] = {
      {"no old nav", -1, 64, 0, -1, 64, -1},
      {"larger replaces", 32, 64, 0, -1, 64, -1},
      {"equal keeps the old", 64, 64, 0, -1, 64, -1},
      {"smaller keeps the old", 96, 64, 0, -1, 96, -1},
      {"empty never replaces", -1, 0, 0, -1, -1, -1},
      {"keep the first original", 32, 64, 1, -1, 64, 32},
      {"an existing backup stays", 32, 64, 1, 16, 64, 16},
      {"no backup without an old nav", -1, 64, 1, -1, 64, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    BoxRoot fresh;
    PrepareBox(fresh);
    ASSERT_TRUE(fresh.WriteFile(kRec, "rec"));
    if (c.oldSize >= 0) {
      ASSERT_TRUE(fresh.WriteFile(kNav, std::string(c.oldSize, 'o')));
    }
    if (c.origSize >= 0) {
      ASSERT_TRUE(fresh.WriteFile(kNav + ".orig", std::string(c.origSize, 'b')));
    }
    ASSERT_TRUE(fresh.WriteFile(kMvt, std::string(c.newSize, 'n')));
    ClearThreadCommMvt();
    ThreadCommMvt.KeepOrigNav = c.keepOrig;
    ThreadCommMvt.NavRecords = (uint32_t)c.newSize / 32;
    ActivateNewNav(kRec);
    EXPECT_FALSE(fresh.Exists(kMvt));
    EXPECT_EQ(c.navAfter, fresh.Exists(kNav) ? (int)fresh.ReadFile(kNav).size() : -1);
    EXPECT_EQ(c.origAfter,
              fresh.Exists(kNav + ".orig") ? (int)fresh.ReadFile(kNav + ".orig").size() : -1);
    bool replaced = c.newSize > 0 && c.newSize > (c.oldSize < 0 ? 0 : c.oldSize);
    if (replaced) {
      EXPECT_EQ(std::string(c.newSize, 'n'), fresh.ReadFile(kNav));
      EXPECT_NE(std::string::npos, ReadLog(fresh).find("  ...SD nav successfully created"));
    } else {
      EXPECT_NE(std::string::npos, ReadLog(fresh).find("Keeping the old nav."));
    }
  }
}

TEST_F(NavJob, SecondRunDoesNotReplaceAnEqualNav) {
  tsw::Writer w(188);
  WriteSD(w, SDStream());
  Save(w);
  RunJob(kRec);
  std::string first = box.ReadFile(kNav);
  ASSERT_EQ(198u * 32, first.size());
  RunJob(kRec);
  EXPECT_EQ(first, box.ReadFile(kNav));
  EXPECT_NE(std::string::npos,
            ReadLog(box).find("  ...new nav has less records than the old one (198). Keeping the old nav."));
}

// ---------------------------------------------------------------- stop request

TEST_F(NavJob, StopRequestLeavesOldNavAndFlags) {
  tsw::Writer w(188);
  WriteSD(w, SDStream());
  Save(w, 3);
  ASSERT_TRUE(box.WriteFile(kNav, "old"));
  ClearThreadCommMvt();
  snprintf(ThreadCommMvt.FileName, sizeof ThreadCommMvt.FileName, "%s", kRec);
  ThreadCommMvt.ThreadRunning = 1;
  ThreadCommMvt.StopRequest = 1;
  GenerateNAV(nullptr);
  EXPECT_EQ(0, ThreadCommMvt.ThreadRunning);
  EXPECT_EQ(0u, ThreadCommMvt.VideoPackets + ThreadCommMvt.OtherPackets);
  EXPECT_EQ("old", box.ReadFile(kNav));
  EXPECT_FALSE(box.Exists(kMvt));
  EXPECT_EQ(3, CryptByte());
  EXPECT_NE(std::string::npos, ReadLog(box).find("MVT thread will be stopped"));
}

// ---------------------------------------------------------------- damaged recordings

TEST_F(NavJob, RecordingCutInsideAPacket) {
  tsw::Writer w(188);
  WriteSD(w, SDStream());
  w.data.resize(w.data.size() - 100);
  Save(w);
  RunJob(kRec);
  std::vector<SDRec> recs = ParseSD(box.ReadFile(kNav));
  EXPECT_EQ(198u, recs.size());
  ExpectRecordsAtPictures(recs);
  EXPECT_EQ(w.data.size() / 188 * 188, Shared64(ThreadCommMvt.FilePosition));
}

// The assembler closes PES packets at the next unit start, so a wrong
// PES_packet_length changes nothing.
TEST_F(NavJob, BogusPesLengthIsHarmless) {
  tsw::Writer w(188), ref(188);
  SDStream s;
  s.pesLength = 7;
  std::vector<uint64_t> pics = WriteSD(w, s);
  Save(w);
  RunJob(kRec);
  std::vector<SDRec> recs = ParseSD(box.ReadFile(kNav));
  ASSERT_EQ(198u, recs.size());
  for (size_t i = 0; i < recs.size(); i++) EXPECT_EQ(pics[i], recs[i].picPos);
}

// A PES packet larger than the assembler's slot is lost alone; every picture
// after it still gets its record.
TEST_F(NavJob, OversizedPesLosesOnlyItself) {
  tsw::Writer w(188);
  SDStream s;
  s.pictures = 60;
  s.bigPicture = 30;
  std::vector<uint64_t> pics = WriteSD(w, s);
  Save(w);
  RunJob(kRec);
  std::vector<SDRec> recs = ParseSD(box.ReadFile(kNav));
  ExpectRecordsAtPictures(recs);
  // The last PES is never published and the last picture seen stays pending.
  std::vector<uint64_t> want;
  for (size_t i = 0; i + 2 < pics.size(); i++)
    if (i != 30) want.push_back(pics[i]);
  ASSERT_EQ(want.size(), recs.size());
  for (size_t i = 0; i < recs.size(); i++) EXPECT_EQ(want[i], recs[i].picPos) << i;
  // The picture before the lost one is measured up to the next one seen.
  EXPECT_EQ((uint32_t)(pics[31] - pics[29]), recs[29].picSize);
}

TEST_F(NavJob, UnusableRecordings) {
  // Empty file: nothing to index, the old nav stays.
  ASSERT_TRUE(box.WriteFile(kRec, ""));
  ASSERT_TRUE(box.WriteFile(kInf, MakeInf(kVideoPid, 0x02)));
  ASSERT_TRUE(box.WriteFile(kNav, "old"));
  RunJob(kRec);
  EXPECT_EQ("old", box.ReadFile(kNav));
  EXPECT_FALSE(box.Exists(kMvt));
  EXPECT_NE(std::string::npos, ReadLog(box).find("(0). Keeping the old nav."));

  // A recording that cannot be opened (a dangling link).
  unlink(box.Host(kRec).c_str());
  ASSERT_EQ(0, symlink("/nonexistent/target", box.Host(kRec).c_str()));
  RunJob(kRec);
  EXPECT_NE(std::string::npos,
            ReadLog(box).find(std::string("  ...failed to open the rec file '") + kRec + "'"));
  EXPECT_EQ("old", box.ReadFile(kNav));
  EXPECT_FALSE(box.Exists(kMvt));
  EXPECT_EQ(0, CryptByte());
}

TEST_F(NavJob, GetTimeStringFormats) {
  EXPECT_STREQ("01:02:03.456", GetTimeString(0, 3723456));
  EXPECT_STREQ("00:00:01.718", GetTimeString(95443000, 1000));  // across the wrap
  EXPECT_STREQ("26:30:43.717", GetTimeString(0, 95443717));
}

}  // namespace
