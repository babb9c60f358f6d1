// FixInfFile on whole recordings: ffmpeg-made MPEG-2, H.264 and radio streams
// (188-byte packets and 192-byte units) to which tsmod added EIT sections,
// checked field by field against what went into the stream (ffprobe's view of
// the PMT, the PCRs in the file, the event given to tsmod); synthetic streams
// for exact PCR spans and the failure paths; sparse recordings of up to 9 GiB
// for the places and the bound of what is read.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "lib/recheader/recheader.h"
#include "nav/InfRebuild.h"
#include "sim/host.h"
#include "tests/inf/inftest.h"
#include "tests/support/ffstreams.h"
#include "tests/support/sparse.h"

using inftest::Le16;
using inftest::Le32;

namespace {

// ---------------------------------------------------------------- recipes
const char kSd[] =
    "-f lavfi -i testsrc=size=720x576:rate=25:duration=20 -f lavfi -i sine=frequency=440:duration=20 "
    "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -c:a mp2 -b:a 192k -muxrate 6M "
    "-mpegts_service_id 0x1234 -mpegts_pmt_start_pid 0x0064 -mpegts_start_pid 0x0200";
// Service id, PMT PID and first stream PID differ from those in the other recipes that set them,
// so a header field filled from the wrong stream or the wrong place cannot match by chance.
const char kHd[] =
    "-f lavfi -i testsrc=size=1280x720:rate=25:duration=20 -f lavfi -i sine=frequency=660:duration=20 "
    "-c:v libx264 -preset ultrafast -b:v 4M -g 25 -c:a mp2 -b:a 128k -muxrate 6M "
    "-mpegts_service_id 0x2345 -mpegts_pmt_start_pid 0x0080 -mpegts_start_pid 0x0300";
// No video input, so the PMT lists audio alone. The rebuilt header must then say service type 1
// and leave video PID and video stream type at 0.
const char kRadio[] =
    "-f lavfi -i sine=frequency=500:duration=30 -c:a mp2 -b:a 192k -muxrate 2M "
    "-mpegts_service_id 0x0456 -mpegts_pmt_start_pid 0x0090 -mpegts_start_pid 0x0400";
// AC-3 as a DVB private stream (type 0x06) listed before the MPEG audio.
const char kAc3First[] =
    "-f lavfi -i testsrc=size=720x576:rate=25:duration=20 -f lavfi -i sine=frequency=440:duration=20 "
    "-f lavfi -i sine=frequency=880:duration=20 -map 0:v -map 1:a -map 2:a "
    "-c:v mpeg2video -b:v 4M -g 12 -c:a:0 ac3 -b:a:0 192k -c:a:1 mp2 -b:a:1 192k -muxrate 6M "
    "-mpegts_flags system_b -mpegts_service_id 0x0789 -mpegts_pmt_start_pid 0x00A0 "
    "-mpegts_start_pid 0x0500";
// Two seconds at about 2 Mbit/s come to roughly 500 KB, or some 2700 packets, far below the 30000
// packets FixInfFile wants in its first block. There is no -muxrate here, as a constant rate would
// pad the stream with null packets.
const char kShort[] =
    "-f lavfi -i testsrc=size=720x576:rate=25:duration=2 -c:v mpeg2video -b:v 2M";

// ---------------------------------------------------------------- ffprobe's view
struct ProbedStream {
  std::string codecType;
  // type is parsed from ffprobe's codec_tag and pid from its stream id. For AC-3 in a private
  // stream the tag is not the PMT's stream type; FfCase::audioType covers that case.
  unsigned type = 0, pid = 0;
};
struct Probed {
  unsigned serviceId = 0, pmtPid = 0, pcrPid = 0;
  std::vector<ProbedStream> streams;
  // Returns the first stream of that kind in ffprobe's order, or nullptr if there is none. The
  // pointer goes into streams, so it holds only while this Probed lives and its vector is not
  // changed.
  const ProbedStream *First(const char *codecType) const {
    for (const ProbedStream &s : streams)
      if (s.codecType == codecType) return &s;
    return nullptr;
  }
};

// Runs ffprobe with flat output, collects the key=value lines in a map and then picks the fields
// of program 0. Returns false if ffprobe cannot be started, exits with an error or reports no
// program; out is untouched in these cases.
bool Probe(const std::string &path, Probed *out) {
  std::string cmd = "ffprobe -v error -show_programs -show_entries "
                    "program=program_id,pmt_pid,pcr_pid:stream=id,codec_type,codec_tag -of flat '" +
                    path + "'";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::map<std::string, std::string> kv;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::string l(line);
    // Splits at the first '=', so a value may itself contain one. Lines without '=' are skipped.
    size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    // Flat output puts strings in quotes and fgets keeps the newline: "0x200" with quotes and
    // newline becomes plain 0x200, which strtoul can parse.
    std::string v = l.substr(eq + 1);
    while (!v.empty() && (v.back() == '\n' || v.back() == '"')) v.pop_back();
    if (!v.empty() && v[0] == '"') v.erase(0, 1);
    kv[l.substr(0, eq)] = v;
  }
  // The pipe is closed before anything is stored, because ffprobe's exit status is known only
  // then; output of a failed run is discarded.
  if (pclose(p) != 0) return false;
  const std::string pre = "programs.program.0.";
  if (!kv.count(pre + "program_id")) return false;
  // Base 0 lets strtoul take decimal as well as 0x-prefixed values. A key that is absent yields an
  // empty string and so 0.
  out->serviceId = (unsigned)strtoul(kv[pre + "program_id"].c_str(), nullptr, 0);
  out->pmtPid = (unsigned)strtoul(kv[pre + "pmt_pid"].c_str(), nullptr, 0);
  out->pcrPid = (unsigned)strtoul(kv[pre + "pcr_pid"].c_str(), nullptr, 0);
  // Stream indexes are taken as consecutive, and the first index without an id ends the list.
  // Streams are appended, so the caller has to pass a fresh Probed.
  for (int i = 0;; i++) {
    std::string s = pre + "streams.stream." + std::to_string(i) + ".";
    if (!kv.count(s + "id")) break;
    ProbedStream ps;
    ps.codecType = kv[s + "codec_type"];
    ps.type = (unsigned)strtoul(kv[s + "codec_tag"].c_str(), nullptr, 0);
    ps.pid = (unsigned)strtoul(kv[s + "id"].c_str(), nullptr, 0);
    out->streams.push_back(ps);
  }
  return true;
}

// Packs a Unix time as day, hour and minute: the Modified Julian Date in the upper 16 bits, the
// hour in bits 8 to 15 and the minute in the low byte. 40587 is the MJD of 1 January 1970. For t =
// 90061 this gives day 40588, hour 1, minute 1, or 0x9E8C0101; the leftover second is dropped.
uint32_t TfFromUnix(long t) {
  return (uint32_t)(t / 86400 + 40587) << 16 | (uint32_t)((t % 86400) / 3600) << 8 |
         (uint32_t)((t % 3600) / 60);
}

// The file time every recording gets, and the event every EIT carries.
const long kFileTime = inftest::UnixTime(2026, 12, 22, 21, 0, 0);
constexpr uint16_t kEventId = 0x4321;

// ---------------------------------------------------------------- expectations
// Byte ranges of the header that the reconstruction fills; all others stay 0.
struct Range {
  size_t at, size;
};
// ExpectPresets counts each non-zero byte outside these ranges as an error. If the rebuild starts
// to fill another header field, its range has to be added here.
const Range kFilled[] = {
    {INF_HEADERMAGIC, 4},      {INF_HEADERVERSION, 2},    {INF_STARTTIME, 4},
    {INF_DURATIONMIN, 2},      {INF_DURATIONSEC, 2},      {INF_CRYPTFLAGS, 1},
    {INF_FLAGS2, 1},           {INF_SOURCEINDEX, 1},      {INF_SERVICETYPE, 1},
    {INF_SERVICEBITS, 2},      {INF_SERVICEID, 2},        {INF_PMTPID, 2},
    {INF_PCRPID, 2},           {INF_VIDEOPID, 2},         {INF_AUDIOPID, 2},
    {INF_SERVICENAME, INF_SERVICENAME_SIZE},              {INF_VIDEOSTREAMTYPE, 1},
    {INF_AUDIOSTREAMTYPE, 1},  {INF_EVENTDURATIONMIN, 1}, {INF_EVENTDURATIONHOUR, 1},
    {INF_EVENTID, 4},          {INF_EVENTSTARTTIME, 4},   {INF_EVENTENDTIME, 4},
    {INF_EVENTNAMELENGTH, 1},  {INF_EVENTTEXT, INF_EVENTTEXT_SIZE},
};

// Checks the part of the header that does not depend on the stream: fixed values, the placeholder
// service name, and zeros wherever kFilled has no range. Fields taken from the stream are left to
// the calling test.
void ExpectPresets(const std::string &inf) {
  EXPECT_EQ(inf.substr(0, 4), "TFrc");
  EXPECT_EQ(Le16(inf, INF_HEADERVERSION), 0x8000);
  EXPECT_EQ((uint8_t)inf[INF_CRYPTFLAGS], 3);
  EXPECT_EQ((uint8_t)inf[INF_FLAGS2], 0x20);
  EXPECT_EQ((uint8_t)inf[INF_SOURCEINDEX], 1);
  EXPECT_EQ(Le16(inf, INF_SERVICEBITS), 0x0C00);
  // The placeholder has 17 characters, and the rest of the field must be NUL. Comparing the whole
  // field also catches leftover bytes behind the text.
  EXPECT_EQ(inf.substr(INF_SERVICENAME, INF_SERVICENAME_SIZE),
            std::string("reconstructed INF") + std::string(INF_SERVICENAME_SIZE - 17, '\0'));
  // Stray bytes are counted first and reported by one expectation, so a badly shifted header gives
  // one message instead of hundreds.
  size_t nonZero = 0;
  for (size_t i = 0; i < inf.size(); i++) {
    bool filled = false;
    for (const Range &r : kFilled) filled = filled || (i >= r.at && i < r.at + r.size);
    if (!filled && inf[i] != 0) nonZero++;
  }
  EXPECT_EQ(nonZero, 0u) << "bytes outside the filled fields";
}

class FixInfTest : public inftest::InfTest {
 protected:
  // Makes box recording name from an ffmpeg stream through tsmod; "" on failure.
  std::string Make(const std::string &name, const std::string &ffName, const char *ffArgs, int unit,
                   const std::vector<std::string> &tsmodArgs) {
    std::string src = FfStream(ffName, ffArgs, unit);
    EXPECT_NE(src, "") << "ffmpeg could not make " << ffName;
    if (src.empty()) return "";
    std::string boxPath = inftest::RecBox(name);
    bool ok;
    tsmodOut = inftest::RunTsmod(src, box.Host(boxPath), tsmodArgs, &ok);
    EXPECT_TRUE(ok) << "tsmod failed";
    // Has to come after tsmod has written the file, since writing sets a new time. FixInfFile
    // counts the start time back from the file time, and the tests compare against kFileTime.
    EXPECT_TRUE(SetFileTime(box.Host(boxPath), kFileTime));
    return ok ? boxPath : "";
  }
  std::string tsmodOut;
};

// ---------------------------------------------------------------- whole recordings
struct FfCase {
  const char *name;
  const char *stream;  // cache name of the ffmpeg stream
  const char *recipe;
  int unit;
  // "4" is the DVB code for a running event, "1" for one not running. With "4" the event must
  // reach the header; with "1" the event area must stay zero.
  const char *running;  // running status given to tsmod
  bool dropPcr;
  // Compared with the PCR span within 1.5 s, because the first and last PCR do not sit exactly at
  // the ends of the encoded material.
  int seconds;  // encoded length
  const char *nameCharset, *eventName, *textCharset, *eventText;
  // Stream type of the first audio where ffprobe reports a registration tag
  // instead (AC-3 in a private stream); 0: ffprobe's.
  unsigned audioType = 0;
};

// The cases vary packet unit, video codec, stream order, PCR presence, running status and text
// encoding. Names and texts are written here in UTF-8, tsmod encodes them in the given charset,
// and the header must bring back the same UTF-8.
const FfCase kFfCases[] = {
    {"MPEG-2 TV, 188", "inf_sd", kSd, 188, "4", false, 20, "plain-8859-9", "Şehir Işıkları",
     "8859-2/3", "Příběh žluťoučkého koně"},
    {"MPEG-2 TV, 192", "inf_sd", kSd, 192, "4", false, 20, "utf8", "Tagesschau – 20 Uhr", "8859-5",
     "Новости дня"},
    {"H.264 TV, 188", "inf_hd", kHd, 188, "4", false, 20, "8859-5", "Фильм", "plain-8859-9",
     "Açıklama"},
    {"H.264 TV, 192", "inf_hd", kHd, 192, "4", false, 20, "6937", "News at Ten", "6937",
     "Plain ASCII in the default table"},
    {"radio, no video", "inf_radio", kRadio, 188, "4", false, 30, "plain-8859-9", "Radyo Günü",
     "utf8", "Музыка и €"},
    {"AC-3 as private stream before the MPEG audio", "inf_ac3", kAc3First, 192, "4", false, 20,
     "6937", "Konzert", "6937", "Live", 0x06},
    {"no PCR at all: 120 minutes", "inf_sd", kSd, 192, "4", true, 20, "6937", "Ohne Uhr", "6937",
     "x"},
    {"only event not running", "inf_sd", kSd, 188, "1", false, 20, "6937", "Demnaechst", "6937",
     "y"},
};

TEST_F(FixInfTest, RebuildsEveryFieldFromTheStream) {
  for (const FfCase &c : kFfCases) {
    SCOPED_TRACE(c.name);
    // The event lasts from 20:15 for 1:30 hours, which gives the end time 21:45 checked below.
    // Each --charset stands directly before the name or text it is meant for.
    std::vector<std::string> args = {
        "--unit", std::to_string(c.unit), "--event", std::to_string(kEventId), "--start",
        "2026-12-22 20:15:00", "--duration", "01:30:00", "--running", c.running, "--charset",
        c.nameCharset, "--name", c.eventName, "--charset", c.textCharset, "--text", c.eventText};
    if (c.dropPcr) args.push_back("--drop-pcr");
    // inf_sd_188.rec and inf_sd_192.rec each serve two cases. Nothing in the loop removes the
    // .inf, so the second of each pair runs FixInfFile with a header already in place and still
    // expects a full rebuild.
    std::string rec = Make(std::string(c.stream) + "_" + std::to_string(c.unit) + ".rec", c.stream,
                           c.recipe, c.unit, args);
    ASSERT_NE(rec, "");
    Probed pr;
    ASSERT_TRUE(Probe(box.Host(rec), &pr));
    // Taken after the recording is made and probed, so that the comparison after FixInfFile covers
    // its allocations alone.
    long heap = SimLiveHeapBlocks();

    ASSERT_EQ(FixInfFile(rec.c_str()), 1) << Log();
    EXPECT_EQ(SimLiveHeapBlocks(), heap);
    std::string inf = box.ReadFile(rec + ".inf");
    ASSERT_EQ(inf.size(), INF_SIZE);
    ExpectPresets(inf);

    // The PMT as ffprobe reads it.
    const ProbedStream *video = pr.First("video");
    const ProbedStream *audio = pr.First("audio");
    // All recipes used here carry audio, so a missing one is a probing error and stops the test.
    // Video may be null: the radio recipe has none.
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(Le16(inf, INF_SERVICEID), pr.serviceId);
    EXPECT_EQ(Le16(inf, INF_PMTPID), pr.pmtPid);
    EXPECT_EQ(Le16(inf, INF_PCRPID), pr.pcrPid);
    EXPECT_EQ((uint8_t)inf[INF_SERVICETYPE], video ? 0 : 1);
    EXPECT_EQ(Le16(inf, INF_VIDEOPID), video ? video->pid : 0);
    EXPECT_EQ((uint8_t)inf[INF_VIDEOSTREAMTYPE], video ? video->type : 0);
    EXPECT_EQ(Le16(inf, INF_AUDIOPID), audio->pid);
    EXPECT_EQ((uint8_t)inf[INF_AUDIOSTREAMTYPE], c.audioType ? c.audioType : audio->type);

    // Duration from the PCRs in the file, start time counted back from the file time.
    uint32_t first = 0, last = 0;
    bool hasPcr = inftest::PcrSpan(box.Host(rec), c.unit, &first, &last);
    EXPECT_EQ(hasPcr, !c.dropPcr);
    // 120 minutes and 0 seconds is what FixInfFile assumes when the stream has no usable PCR span.
    unsigned durMin = 120, durSec = 0;
    if (hasPcr) {
      uint32_t d = last - first;
      // The span is in milliseconds. The check guards the expectation itself: a wrong PcrSpan
      // result would otherwise become the reference value.
      EXPECT_NEAR(d, c.seconds * 1000.0, 1500.0);
      // Both parts are cut, not rounded: a span of 19900 ms gives 0 minutes and 19 seconds. The
      // second field holds the rest within the minute, not the total.
      durMin = d / 60000;
      durSec = (d / 1000) % 60;
    }
    EXPECT_EQ(Le16(inf, INF_DURATIONMIN), durMin);
    EXPECT_EQ(Le16(inf, INF_DURATIONSEC), durSec);
    // Whole minutes alone are counted back, the seconds of the duration are ignored. Without PCRs
    // the 120 minutes move 21:00 to a start of 19:00.
    EXPECT_EQ(Le32(inf, INF_STARTTIME), TfFromUnix(kFileTime - 60L * durMin));

    // The event given to tsmod, texts back in UTF-8.
    if (std::string(c.running) == "4") {
      EXPECT_EQ(Le32(inf, INF_EVENTID), kEventId);
      EXPECT_EQ(Le32(inf, INF_EVENTSTARTTIME), inftest::Tf(2026, 12, 22, 20, 15));
      EXPECT_EQ(Le32(inf, INF_EVENTENDTIME), inftest::Tf(2026, 12, 22, 21, 45));
      EXPECT_EQ((uint8_t)inf[INF_EVENTDURATIONHOUR], 1);
      EXPECT_EQ((uint8_t)inf[INF_EVENTDURATIONMIN], 30);
      // The length counts UTF-8 bytes, not letters: "Фильм" has 5 letters but is stored with
      // length 10.
      EXPECT_EQ((uint8_t)inf[INF_EVENTNAMELENGTH], strlen(c.eventName));
      // Name and description follow each other with no separator, so the name length is the one
      // thing that tells where the description begins.
      EXPECT_EQ(std::string(inf.c_str() + INF_EVENTTEXT), std::string(c.eventName) + c.eventText);
      RecHeaderInfo info;
      // Reads the rebuilt header back through the regular decoder, which has to split the joined
      // text at the same place.
      ASSERT_EQ(HDD_DecodeRECHeader((const byte *)inf.data(), &info, 5), 1);
      EXPECT_STREQ(info.EventName, c.eventName);
      EXPECT_STREQ(info.EventDescription, c.eventText);
    } else {
      // With no running event, nothing may be left in the area from the event duration up to the
      // extension block. ASSERT stops at the first wrong byte, which is enough to locate it.
      for (size_t o = INF_EVENTDURATIONMIN; o < INF_EXTBLOCK; o++) {
        ASSERT_EQ(inf[o], 0) << "event byte " << o;
      }
    }
    std::string log = Log();
    EXPECT_NE(log.find("Missing INF '" + rec + "'"), std::string::npos);
    EXPECT_NE(log.find(c.dropPcr ? "  ...duration calculation failed (missing PCR). Using 120 minutes."
                                 : "  ...duration = "),
              std::string::npos);
    EXPECT_NE(log.find("  ...successfully recreated the .inf"), std::string::npos);
  }
}

TEST_F(FixInfTest, RecordingShorterThanOneBlockFails) {
  for (int unit : {188, 192}) {
    SCOPED_TRACE(unit);
    std::string src = FfStream("inf_short", kShort, unit);
    ASSERT_NE(src, "");
    struct stat st;
    ASSERT_EQ(stat(src.c_str(), &st), 0);
    // Guards the premise of the test: should the ffmpeg stream ever reach 30000 packets, the first
    // block could be read in full and the expected failure would not occur.
    ASSERT_LT(st.st_size / unit, 30000);
    std::string rec = inftest::RecBox("short.rec");
    std::ifstream in(src, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(box.WriteFile(rec, data));
    long heap = SimLiveHeapBlocks();
    EXPECT_EQ(FixInfFile(rec.c_str()), 0);
    EXPECT_EQ(SimLiveHeapBlocks(), heap);
    EXPECT_FALSE(box.Exists(rec + ".inf"));
    EXPECT_NE(Log().find("  ...failed to read the first 30000 TS packets."), std::string::npos);
  }
}

// ---------------------------------------------------------------- synthetic recordings
constexpr uint16_t kPmtPid = 0x0100, kVideoPid = 0x0200;
// Larger than two windows of 30000 packets, so the first window (0 to 29999) and the last (40000
// to 69999) do not overlap. A PCR near the start therefore cannot be found again as the last one.
constexpr uint32_t kPackets = 70000;

// PMT (twice, so that the first is published) and nulls up to kPackets; PCR
// packets (ms values) at the given packet numbers.
tsw::Writer Synthetic(const std::map<uint32_t, uint32_t> &pcrMsAt, bool pmtTwice = true,
                      uint16_t pmtPid = kPmtPid, int unit = 188) {
  // The returned writer holds a whole small recording. The sections come first and take up packet
  // numbers, so a PCR requested at a number they already occupy is silently left out; the tests
  // start at 3, behind one PAT and two PMT packets.
  tsw::Writer w(unit);
  tsw::Bytes pmt = tsw::BuildPmt(0x0101, kVideoPid, {{0x02, kVideoPid, {}}, {0x03, 0x0201, {}}});
  w.Section(0x0000, tsw::BuildPat(1, {{0x0101, pmtPid}}));
  w.Section(pmtPid, pmt);
  if (pmtTwice) w.Section(pmtPid, pmt);
  while (w.PacketCount() < kPackets) {
    auto it = pcrMsAt.find(w.PacketCount());
    if (it != pcrMsAt.end())
      w.PcrPacket(kVideoPid, (uint64_t)it->second * 90);  // 90 kHz base from ms
    else
      w.NullPacket();
  }
  return w;
}

TEST_F(FixInfTest, DurationFromFirstAndLastPcr) {
  struct Case {
    const char *name;
    // Key is the packet number, value the clock in ms. First case: 6430000 - 1000000 = 5430000 ms,
    // or 90:30; stopping at the early PCR of the last window would give 1000 s, or 16:40. Third
    // case: the 33-bit clock at 90 kHz wraps after about 95443718 ms, so 30000 ms before the wrap
    // plus 45000 after it make 75 s, or 1:15. With one PCR at the start there is no span and 120
    // minutes apply.
    std::map<uint32_t, uint32_t> pcr;
    unsigned wantMin, wantSec;
  } cases[] = {
      // A PCR early in the last window must not end the recording there.
      {"90 minutes 30 seconds", {{10, 1000000}, {kPackets - 29000, 2000000}, {kPackets - 1, 1000000 + 5430000}},
       90, 30},
      {"last PCR of the last window", {{5, 40000}, {kPackets - 30000, 50000}, {kPackets - 2, 100000}}, 1, 0},
      {"across the wrap of the clock", {{3, 95443718 - 30000}, {kPackets - 5, 45000}}, 1, 15},
      {"PCR only at the start", {{3, 70000}}, 120, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tsw::Writer w = Synthetic(c.pcr);
    std::string rec = inftest::RecBox("synthetic.rec");
    ASSERT_TRUE(w.Save(box.Host(rec)));
    ASSERT_TRUE(SetFileTime(box.Host(rec), kFileTime));
    ASSERT_EQ(FixInfFile(rec.c_str()), 1);
    std::string inf = box.ReadFile(rec + ".inf");
    ASSERT_EQ(inf.size(), INF_SIZE);
    EXPECT_EQ(Le16(inf, INF_DURATIONMIN), c.wantMin);
    EXPECT_EQ(Le16(inf, INF_DURATIONSEC), c.wantSec);
    EXPECT_EQ(Le32(inf, INF_STARTTIME), TfFromUnix(kFileTime - 60L * c.wantMin));
    EXPECT_EQ(Le16(inf, INF_VIDEOPID), kVideoPid);
    // Removes the header so that the next case cannot pass by reading this one's result.
    unlink(box.Host(rec + ".inf").c_str());
  }
}

TEST_F(FixInfTest, FailuresWriteNothing) {
  struct Case {
    const char *name;
    bool makeFile;
    // false leaves a single PMT section with no later one to complete it, so the search for the
    // PMT has to fail.
    bool pmtTwice;
    uint16_t pmtPid;
    // The number in memalloc:n selects which allocation fails, so it depends on the order in which
    // FixInfFile allocates. Adding or moving an allocation there means these numbers must be
    // checked again. The 5640000 bytes in the expected message are 30000 packets of 188 bytes.
    const char *fault;
    // A folder that already has the name of the .inf makes creating the file fail, without any
    // injected fault.
    bool infIsFolder;
    const char *wantLog;
  } cases[] = {
      {"missing recording", false, true, kPmtPid, nullptr, false, "  ...failed to open the .rec"},
      {"PMT never completes", true, false, kPmtPid, nullptr, false, "  ...failed to locate a PMT packet."},
      {"PMT pattern only on PID 0", true, true, 0x0000, nullptr, false,
       "  ...failed to locate a PMT packet."},
      {"no buffer", true, true, kPmtPid, "memalloc:2", false,
       "  ...failed to allocate a buffer for 5640000 bytes."},
      {"no buffer for the PMT", true, true, kPmtPid, "memalloc:3", false,
       "  ...failed to allocate the PMT buffer. The .inf is not written."},
      {"no buffer for the EIT", true, true, kPmtPid, "memalloc:7", false,
       "  ...failed to allocate the EIT buffer. The .inf is not written."},
      {"cannot create the .inf", true, true, kPmtPid, nullptr, true,
       "  ...failed to write the reconstructed inf"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The index of the case goes into the file name, so each case works on its own recording and
    // finds no .inf from an earlier one.
    std::string rec = inftest::RecBox(std::string("fail_") + std::to_string(&c - cases) + ".rec");
    if (c.makeFile) {
      tsw::Writer w = Synthetic({{3, 1000}, {kPackets - 3, 9000}}, c.pmtTwice, c.pmtPid);
      ASSERT_TRUE(w.Save(box.Host(rec)));
    }
    if (c.infIsFolder) {
      ASSERT_TRUE(box.MakeDir(rec + ".inf"));
    }
    if (c.fault) {
      // Armed only after the recording has been saved and just before the call, so that the count
      // applies to FixInfFile's allocations.
      ASSERT_EQ(SimSetFault(c.fault), 1);
    }
    long heap = SimLiveHeapBlocks();
    EXPECT_EQ(FixInfFile(rec.c_str()), 0);
    SimClearFaults();
    EXPECT_EQ(SimLiveHeapBlocks(), heap);
    struct stat st;
    // Existence alone would not do: in the last case a folder of that name is there on purpose.
    // Only a regular file counts as a written header.
    bool infFile = stat(box.Host(rec + ".inf").c_str(), &st) == 0 && S_ISREG(st.st_mode);
    EXPECT_FALSE(infFile);
    EXPECT_NE(Log().find(c.wantLog), std::string::npos) << Log();
  }
}

TEST_F(FixInfTest, NullOrEmptyPathLogsNothing) {
  // Both calls must return before the first log line; with a real path even a missing recording is
  // logged.
  EXPECT_EQ(FixInfFile(nullptr), 0);
  EXPECT_EQ(FixInfFile(""), 0);
  EXPECT_EQ(Log(), "");
}

// ---------------------------------------------------------------- the middle window
// Writes each piece (a writer's packets) at its packet number into a sparse
// recording of n packets; the holes read as packets without sync byte.
bool WriteSparse(const std::string &host, uint64_t n,
                 const std::vector<std::pair<uint64_t, const tsw::Writer *>> &pieces) {
  std::vector<sparse::Piece> at;
  // Packet numbers become byte offsets with a fixed 188, so pieces have to come from writers with
  // 188-byte units.
  for (auto &p : pieces) at.push_back({p.first * 188, p.second->data});
  return sparse::Write(host, n * 188, at);
}

// EIT packets: every unit given (pointer field 0, one packet each), then one
// more unit start so that the last of them is published.
tsw::Writer EitPackets(const std::vector<tsw::Bytes> &units, bool hostileAf = false) {
  tsw::Writer w(188);
  tsw::PacketSpec spec;
  spec.pid = 0x0012;
  if (hostileAf) {
    spec.afLength = 255;  // a payload that would start beyond the packet
    w.Packet(spec, tsw::Bytes(10, 0x4E));
    // Back to the default, or the real EIT packets after it would be malformed as well.
    spec.afLength = -1;
  }
  spec.pusi = true;
  for (const tsw::Bytes &u : units) {
    // Pointer field, the unit, 0xFF stuffing: tables carry no adaptation field.
    tsw::Bytes payload(184, 0xFF);
    payload[0] = 0x00;
    std::copy(u.begin(), u.end(), payload.begin() + 1);
    w.Packet(spec, payload);
  }
  tsw::Bytes next(184, 0xFF);  // a stuffing table starts the next unit
  next[0] = 0x00;
  next[1] = 0x72;
  next[2] = next[3] = 0x00;
  w.Packet(spec, next);
  return w;
}

tsw::Bytes Eit(uint16_t id, uint8_t running, const std::string &name) {
  tsw::EitEvent e;
  e.eventId = id;
  // Tf packs the date into the upper 16 bits, so the shift leaves the MJD that the EIT event
  // needs.
  e.mjd = (int)(inftest::Tf(2026, 12, 22, 0, 0) >> 16);
  // 22:05 plus 45 minutes gives the end time 22:50 that the middle-window test checks.
  e.hour = 22;
  e.minute = 5;
  e.durMinute = 45;
  e.runningStatus = running;
  e.descriptors = tsw::ShortEventDescriptor("eng", name, "text");
  return tsw::BuildEit(0x0101, 1, 1, {e});
}

TEST_F(FixInfTest, EventIsTakenFromTheMiddleWindowOnly) {
  // The middle starts at packet 400000 and its ten blocks of 30000 reach up to 699999, while the
  // end window starts at 770000. An EIT at 399000 or at 700100 therefore lies in none of the
  // windows, and no event may be found.
  const uint64_t N = 800000;
  tsw::Bytes following = Eit(2, 1, "Following"), present = Eit(1, 4, "Present");
  // Two complete sections back to back in one unit. The one not running comes first, so the search
  // has to go on to the next section instead of taking the first event it meets.
  tsw::Bytes packed = following;
  packed.insert(packed.end(), present.begin(), present.end());
  tsw::Bytes hostile = Eit(3, 4, "Broken");
  hostile[1] = 0xFF;  // section length far beyond the data
  hostile[2] = 0xFF;
  // Behind 14 bytes of section header and 12 bytes of event header the descriptor tag is at offset
  // 26 and its length at 27. Both broken lengths must be bounded by the data at hand, and the real
  // event behind them still found.
  hostile[27] = 0xFF;  // descriptor length past the section
  struct Case {
    const char *name;
    uint64_t at;  // packet number of the EIT packets
    std::vector<tsw::Bytes> units;
    bool hostileAf;
    int wantId;  // 0: no event
  } cases[] = {
      {"present after following in one unit", N / 2 + 10, {packed}, false, 1},
      {"in the last of the ten middle blocks", N / 2 + 9 * 30000 + 100, {present}, false, 1},
      {"hostile section and packet before the real one", N / 2 + 500, {hostile, present}, true, 1},
      {"before the middle", N / 2 - 1000, {present}, false, 0},
      {"beyond the 300000 middle packets", N / 2 + 300000 + 100, {present}, false, 0},
  };
  tsw::Writer head = Synthetic({{3, 1000}});
  head.data.resize(30000 * 188);
  tsw::Writer tail = Synthetic({});
  tail.data.assign(tail.data.end() - 30000 * 188, tail.data.end());
  tsw::PacketSpec pcr;
  pcr.pid = kVideoPid;
  pcr.hasPcr = true;
  pcr.payload = false;
  // 61000 ms here against 1000 ms in the head gives exactly one minute. This packet overwrites the
  // last null packet of the tail, so it is the final PCR of the recording.
  pcr.pcrBase = 61000ull * 90;
  uint8_t last[188];
  tsw::BuildPacket(pcr, 0, nullptr, 0, last);
  memcpy(tail.data.data() + tail.data.size() - 188, last, 188);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tsw::Writer eit = EitPackets(c.units, c.hostileAf);
    std::string rec = inftest::RecBox("middle.rec");
    // The three pieces do not overlap. All else is a hole, which keeps the file small on disk
    // although it spans 800000 packets.
    ASSERT_TRUE(WriteSparse(box.Host(rec), N, {{0, &head}, {c.at, &eit}, {N - 30000, &tail}}));
    ASSERT_EQ(FixInfFile(rec.c_str()), 1);
    std::string inf = box.ReadFile(rec + ".inf");
    ASSERT_EQ(inf.size(), INF_SIZE);
    EXPECT_EQ(Le32(inf, INF_EVENTID), (uint32_t)c.wantId);
    EXPECT_EQ(Le16(inf, INF_DURATIONMIN), 1u);
    if (c.wantId) {
      EXPECT_EQ(std::string(inf.c_str() + INF_EVENTTEXT), "Presenttext");
      EXPECT_EQ(Le32(inf, INF_EVENTENDTIME), inftest::Tf(2026, 12, 22, 22, 50));
    }
    unlink(box.Host(rec).c_str());
    unlink(box.Host(rec + ".inf").c_str());
  }
}

// Each allocation of the rebuild failing in turn: a header is written only
// whole, with the event the stream carries; else nothing is written and the
// log says what failed, so that the next run tries again.
TEST_F(FixInfTest, AFailedAllocationNeverPassesForARebuiltHeader) {
  const uint64_t N = 800000;
  tsw::Writer head = Synthetic({{3, 1000}});
  head.data.resize(30000 * 188);
  tsw::Writer tail = Synthetic({{29990, 61000}});
  tail.data.assign(tail.data.end() - 30000 * 188, tail.data.end());
  tsw::Writer eit = EitPackets({Eit(1, 4, "Present")});
  std::string rec = inftest::RecBox("alloc.rec");
  ASSERT_TRUE(WriteSparse(box.Host(rec), N, {{0, &head}, {N / 2 + 10, &eit}, {N - 30000, &tail}}));
  int failures = 0;
  // Each count is run with both forms of the fault, 24 runs in all on the same recording. The
  // range may go beyond the allocations FixInfFile makes; such runs simply succeed.
  for (int n = 1; n <= 12; n++) {
    for (const char *from : {"", "+"}) {
      const std::string spec = "memalloc:" + std::to_string(n) + from;
      SCOPED_TRACE(spec);
      // The log is emptied for each run, because the failure branch checks that "successfully"
      // does not occur, and a line from an earlier run would break that.
      ASSERT_TRUE(box.WriteFile("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log", ""));
      ASSERT_EQ(SimSetFault(spec.c_str()), 1);
      long heap = SimLiveHeapBlocks();
      // The result is not fixed in advance, as it depends on which allocation was hit. What is
      // checked is that result, file and log agree: 1 with a complete header and its event, or 0
      // with no file and a logged allocation failure.
      int rebuilt = FixInfFile(rec.c_str());
      SimClearFaults();
      EXPECT_EQ(SimLiveHeapBlocks(), heap);
      const std::string log = Log();
      if (rebuilt) {
        std::string inf = box.ReadFile(rec + ".inf");
        ASSERT_EQ(inf.size(), INF_SIZE);
        EXPECT_EQ(Le32(inf, INF_EVENTID), 1u);
        EXPECT_EQ(std::string(inf.c_str() + INF_EVENTTEXT), "Presenttext");
        EXPECT_NE(log.find("  ...successfully recreated the .inf"), std::string::npos) << log;
      } else {
        failures++;
        EXPECT_FALSE(box.Exists(rec + ".inf"));
        EXPECT_EQ(log.find("successfully"), std::string::npos) << log;
        EXPECT_NE(log.find("  ...failed to allocate "), std::string::npos) << log;
      }
      // Otherwise a header from a successful run would still be there when the next failing run
      // checks that none exists.
      unlink(box.Host(rec + ".inf").c_str());
    }
  }
  // The main buffer and both table buffers fail at some count.
  EXPECT_GE(failures, 3);
}

// ---------------------------------------------------------------- bounded reading
uint64_t BytesReadByProcess() {
  // rchar counts the bytes the process got from read calls, including those served from the page
  // cache, so reading holes or cached data is counted too. Returns 0 when the file or the entry is
  // missing.
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t v = 0;
  while (io >> key >> v)
    if (key == "rchar:") return v;
  return 0;
}

// Recordings of 2 to 9 GiB that hold real packets only where they are read
// (start, middle and end windows); the rest is a hole. The event sits in the
// last of the ten middle blocks, so all of them are read, and finding it shows
// that they were read at the middle of the file.
TEST_F(FixInfTest, ReadsAtMostTheThreeWindows) {
  if (BytesReadByProcess() == 0) GTEST_SKIP() << "no /proc/self/io";
  struct Case {
    const char *name;
    uint64_t size;
  };
  // None of these sizes is a multiple of 188: 68, 176 and 24 bytes are left over after the last
  // whole packet. The rebuild must also cope with a file that ends inside a packet.
  const Case kCases[] = {
      {"2 GiB", 2 * sparse::kGiB},
      {"5 GiB: the end window lies beyond 4 GiB", 5 * sparse::kGiB + 100},
      {"9 GiB: the middle window lies beyond 4 GiB too", 9 * sparse::kGiB},
  };
  tsw::Writer head = Synthetic({{3, 1000}});
  head.data.resize(30000 * 188);
  tsw::Writer tail(188);
  while (tail.PacketCount() < 30000) {
    // The head has its PCR at 1000 ms and this one is 3600000 ms later, which gives the 60 minutes
    // checked below. It sits ten packets before the end of the window.
    if (tail.PacketCount() == 29990)
      tail.PcrPacket(kVideoPid, (uint64_t)(1000 + 3600000) * 90);
    else
      tail.NullPacket();
  }
  tsw::Writer eit = EitPackets({Eit(1, 4, "Present")});
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Rounded down to whole packets, so the end window is placed against the last complete packet,
    // not against the end of the file.
    const uint64_t N = c.size / 188;
    std::string rec = inftest::RecBox("big.rec");
    std::string host = box.Host(rec);
    ASSERT_TRUE(sparse::Write(host, c.size,
                              {{0, head.data},
                               {(N / 2 + 9 * 30000 + 100) * 188, eit.data},
                               {(N - 30000) * 188, tail.data}}));

    // The counter covers the whole process, so it is read right before and right after the call;
    // making the recording and reading the .inf stay outside the difference.
    uint64_t before = BytesReadByProcess();
    EXPECT_EQ(FixInfFile(rec.c_str()), 1);
    uint64_t read = BytesReadByProcess() - before;
    unlink(host.c_str());
    // 360000 packets of 188 bytes, or 67680000 bytes, whatever the file size. The lower bound
    // shows that all three windows were read in full, the upper one that the rest of the file was
    // not.
    const uint64_t windows = (30000ull + 300000 + 30000) * 188;
    EXPECT_GE(read, windows);
    EXPECT_LE(read, windows + 19392 + 65536);  // packet-size test and the log
    std::string inf = box.ReadFile(rec + ".inf");
    ASSERT_EQ(inf.size(), INF_SIZE);
    EXPECT_EQ(Le16(inf, INF_DURATIONMIN), 60u);
    EXPECT_EQ(Le32(inf, INF_EVENTID), 1u);
    EXPECT_EQ(std::string(inf.c_str() + INF_EVENTTEXT), "Presenttext");
    unlink(box.Host(rec + ".inf").c_str());
  }
}

}  // namespace
