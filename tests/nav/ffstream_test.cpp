// The nav generators on recordings made by ffmpeg, compared with ffprobe's
// view of the same streams: every record sits on a picture start code (SD) or
// an SEI NAL unit (HD), follows the pictures in decode order with the type
// and PTS ffprobe reports, and the record count differs from ffprobe's frame
// count only by what the generators' rules explain (stated per stream).
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <map>

#include "nav/MvtSubs.h"
#include "tests/nav/navtest.h"
#include "tests/support/command.h"
#include "tests/support/ffstreams.h"

namespace {

constexpr uint16_t kFfVideoPid = 0x0100;  // ffmpeg's first elementary PID

// One recording: what ffmpeg makes and how the header describes it.
struct FfCase {
  const char *name;
  const char *args;  // input and codec options for ffmpeg
  int unit;          // 188 or 192
  bool hd;
  int cutUnits;      // units cut off the start, as when a recording begins mid-GOP
};

// Synthetic pictures with sound, a few seconds each.
#define SRC "-f lavfi -i testsrc2=size=352x288:rate=25:duration=4 "
#define SND "-f lavfi -i sine=frequency=440:duration=4 -c:a mp2 -b:a 128k "
#define X264 "-c:v libx264 -preset veryfast -b:v 900k -maxrate 900k -bufsize 1800k "

static const FfCase kCases[] = {
    // MPEG-2: GOP lengths and B-frame counts, open and closed GOPs, interlaced.
    {"sd_g12_b2_open", SRC SND "-c:v mpeg2video -b:v 2M -g 12 -bf 2", 188, false, 0},
    {"sd_g12_b2_open_cut", SRC SND "-c:v mpeg2video -b:v 2M -g 12 -bf 2", 188, false, 333},
    {"sd_g15_b2_closed", SRC "-c:v mpeg2video -b:v 2M -g 15 -bf 2 -flags +cgop -sc_threshold 1000000000", 192, false, 0},
    {"sd_g6_b0", SRC SND "-c:v mpeg2video -b:v 2M -g 6 -bf 0", 192, false, 0},
    {"sd_g24_b3_interlaced",
     SRC "-c:v mpeg2video -b:v 3M -g 24 -bf 3 -flags +ilme+ildct -top 1 -alternate_scan 1", 188,
     false, 0},
    // H.264 with delimiters and buffering-period/picture-timing SEI in every
    // access unit (HRD signalling, as broadcasters send it).
    {"hd_aud_sei_b3", SRC SND X264 "-bf 3 -x264-params "
     "aud=1:nal-hrd=vbr:keyint=25:min-keyint=25:scenecut=0:b-pyramid=none", 192, true, 0},
    {"hd_aud_sei_slices4", SRC X264 "-bf 2 -slices 4 -x264-params "
     "aud=1:nal-hrd=cbr:keyint=30:min-keyint=30:scenecut=0:b-pyramid=none", 188, true, 0},
    {"hd_aud_sei_slices4_cut", SRC X264 "-bf 2 -slices 4 -x264-params "
     "aud=1:nal-hrd=cbr:keyint=30:min-keyint=30:scenecut=0:b-pyramid=none", 188, true, 251},
    {"hd_aud_sei_no_b", SRC SND X264 "-bf 0 -x264-params "
     "aud=1:nal-hrd=vbr:keyint=50:min-keyint=50:scenecut=0", 188, true, 0},
    {"hd_aud_sei_slices3_192", SRC X264 "-bf 1 -slices 3 -x264-params "
     "aud=1:nal-hrd=vbr:keyint=20:min-keyint=20:scenecut=0:b-pyramid=none", 192, true, 0},
};

// A picture as ffprobe sees it, in decode order.
struct Frame {
  uint32_t pts45;  // 45 kHz like the nav records
  char type;       // 'I', 'P' or 'B'
};

// The value of key in a "kind|key=value|..." line; "" when absent.
std::string Field(const std::string &line, const std::string &key) {
  size_t at = line.find("|" + key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 2;
  return line.substr(at, line.find('|', at) - at);
}

// Video pictures in decode order: packets give the order, frames the types.
std::vector<Frame> Probe(const std::string &path) {
  std::map<long long, char> typeByPts;
  // showall: pictures whose references were cut off are still reported.
  std::string frames =
      CommandOutput("ffprobe -v error -flags2 +showall -select_streams v:0 -show_entries "
                    "frame=pts,pict_type -of compact '" + path + "' 2>/dev/null");
  size_t at = 0;
  while (at < frames.size()) {
    size_t end = frames.find('\n', at);
    std::string line = frames.substr(at, end - at);
    at = end == std::string::npos ? frames.size() : end + 1;
    if (line.rfind("frame|", 0) != 0) continue;
    std::string t = Field(line, "pict_type");
    if (!t.empty()) typeByPts[atoll(Field(line, "pts").c_str())] = t[0];
  }
  std::vector<Frame> out;
  std::string packets = CommandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                      "packet=pts -of compact '" + path + "' 2>/dev/null");
  at = 0;
  while (at < packets.size()) {
    size_t end = packets.find('\n', at);
    std::string line = packets.substr(at, end - at);
    at = end == std::string::npos ? packets.size() : end + 1;
    if (line.rfind("packet|", 0) != 0) continue;
    long long pts = atoll(Field(line, "pts").c_str());
    auto it = typeByPts.find(pts);
    out.push_back({(uint32_t)((uint64_t)pts >> 1), it == typeByPts.end() ? '?' : it->second});
  }
  return out;
}

// The video elementary stream with the file position of every byte, taken
// apart independently of the assembler (no continuity checks needed here).
struct Es {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> pos;
  // Index of the byte at file position p; -1 when no video byte lies there.
  long At(uint64_t p) const {
    auto it = std::lower_bound(pos.begin(), pos.end(), p);
    return it != pos.end() && *it == p ? (long)(it - pos.begin()) : -1;
  }
  // 00 00 01 at index i, followed by a byte for which want() holds.
  template <typename F>
  bool StartCodeAt(long i, F want) const {
    return i >= 0 && (size_t)i + 3 < bytes.size() && bytes[i] == 0 && bytes[i + 1] == 0 &&
           bytes[i + 2] == 1 && want(bytes[i + 3]);
  }
};

Es Depacketize(const std::string &rec, int unit, uint16_t pid) {
  Es es;
  const size_t hdr = unit == 192 ? 4 : 0;
  for (size_t u = 0; u + unit <= rec.size(); u += unit) {
    const uint8_t *p = (const uint8_t *)rec.data() + u + hdr;
    if (p[0] != 0x47 || (((p[1] & 0x1F) << 8) | p[2]) != pid || !(p[3] & 0x10)) continue;
    size_t start = (p[3] & 0x20) ? 5 + p[4] : 4;
    for (size_t k = start; k < 188; k++) {
      es.bytes.push_back(p[k]);
      es.pos.push_back(u + hdr + k);
    }
  }
  return es;
}

// The frame counter's verdict on ffprobe's pictures, told in stream terms: a
// B picture is counted only once its group has a reference after the I
// picture, so B pictures that arrive after the recording's first I picture
// before any P or second I picture are left out.
std::vector<bool> Counted(const std::vector<Frame> &frames) {
  std::vector<bool> counted(frames.size(), true);
  bool seenI = false, reference = false;
  for (size_t i = 0; i < frames.size(); i++) {
    char t = frames[i].type;
    if (t == 'B' && !reference) counted[i] = false;
    if (t == 'P' && seenI) reference = true;
    if (t == 'I') {
      if (seenI) reference = true;
      seenI = true;
    }
  }
  return counted;
}

class FfNav : public NavBoxTest, public ::testing::WithParamInterface<FfCase> {};

TEST_P(FfNav, RecordsMatchFfprobe) {
  const FfCase &c = GetParam();
  std::string src = FfStream(c.name, c.args, c.unit);
  ASSERT_FALSE(src.empty()) << "ffmpeg could not make " << c.name;
  std::string rec;
  {
    FILE *f = fopen(src.c_str(), "rb");
    ASSERT_TRUE(f != nullptr);
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) rec.append(buf, n);
    fclose(f);
  }
  rec.erase(0, std::min(rec.size(), (size_t)c.cutUnits * c.unit));
  const std::string recBox = "/mnt/hd/DataFiles/" + std::string(c.name) + ".rec";
  ASSERT_TRUE(box.WriteFile(recBox, rec));
  ASSERT_TRUE(box.WriteFile(recBox + ".inf", MakeInf(kFfVideoPid, c.hd ? 0x1B : 0x02)));
  RunJob(recBox);
  ASSERT_EQ(c.unit == 192 ? 1 : 0, ThreadCommMvt.Is192);
  ASSERT_EQ(c.hd ? 1 : 0, ThreadCommMvt.IsHD);
  const std::string nav = box.ReadFile(recBox + ".nav");
  ASSERT_FALSE(nav.empty()) << ReadLog(box);
  ASSERT_EQ(0u, nav.size() % (c.hd ? 64 : 32));

  std::vector<Frame> frames = Probe(box.Host(recBox));
  ASSERT_GT(frames.size(), 50u);
  Es es = Depacketize(rec, c.unit, kFfVideoPid);

  // What each record should describe: the counted pictures in decode order,
  // except the last two. The last PES of a recording is never complete (no
  // next PES closes it), so its picture is never seen, and the picture before
  // it stays pending, as its size is only known at the next picture.
  // Pictures before the first I picture of a recording that starts mid-GOP
  // have no sequence header (SD) or SPS and PPS (HD) before them and give no
  // record either.
  std::vector<bool> counted = Counted(frames);
  size_t firstI = 0;
  while (firstI < frames.size() && frames[firstI].type != 'I') firstI++;
  std::vector<size_t> want;
  for (size_t i = firstI; i + 2 < frames.size(); i++) {
    if (counted[i]) want.push_back(i);
  }
  const size_t rejectedB = (size_t)std::count(counted.begin() + firstI, counted.end() - 2, false);
  printf("[ ffprobe  ] %s: %zu frames, %zu records = frames - %zu before the first I - %zu "
         "B before the first reference - 2 at the end\n",
         c.name, frames.size(), want.size(), firstI, rejectedB);

  struct Rec {
    uint64_t pos;
    uint32_t pts, type, timeMs, size;
  };
  std::vector<Rec> recs;
  if (c.hd) {
    for (const HDRec &r : ParseHD(nav)) {
      recs.push_back({r.auPos, r.pts, r.frameType, (uint32_t)r.timeMs, r.auSize});
      EXPECT_EQ(0x30u, r.tag);
      EXPECT_TRUE(r.zeroTail);
    }
  } else {
    for (const SDRec &r : ParseSD(nav)) {
      recs.push_back({r.picPos, r.pts, r.frameType, r.timeMs, r.picSize});
      EXPECT_EQ(0x20u, r.tag);
    }
  }
  ASSERT_EQ(want.size(), recs.size())
      << frames.size() << " frames, " << rejectedB << " B pictures before the first reference";
  EXPECT_EQ(recs.size(), ThreadCommMvt.NavRecords);

  const uint32_t first = frames[0].pts45;
  uint32_t maxPlay = 0;
  // Next ffprobe frame whose PTS feeds the play time: every access unit with
  // an SEI (HD), every picture after the first sequence header (SD).
  size_t next = c.hd ? 0 : firstI;
  for (size_t k = 0; k < recs.size(); k++) {
    SCOPED_TRACE("record " + std::to_string(k));
    const Frame &f = frames[want[k]];
    const Rec &r = recs[k];
    EXPECT_EQ(f.pts45, r.pts);
    // SD types are the picture coding types; the HD type tells an access
    // unit with an SPS (x264 repeats it at every IDR picture) from one with a
    // reference slice (P; B pictures are not references without pyramid).
    const uint32_t type = f.type == 'I' ? 1 : f.type == 'P' ? 2 : 3;
    EXPECT_EQ(type, r.type) << f.type;
    long i = es.At(r.pos);
    if (c.hd) {
      EXPECT_TRUE(es.StartCodeAt(i, [](uint8_t b) { return (b & 0x1F) == 6; })) << r.pos;
      // The access unit ends at the next delimiter (or filler).
      EXPECT_TRUE(es.StartCodeAt(es.At(r.pos + r.size),
                                 [](uint8_t b) { return (b & 0x1F) == 9 || (b & 0x1F) == 12; }));
    } else {
      EXPECT_TRUE(es.StartCodeAt(i, [](uint8_t b) { return b == 0x00; })) << r.pos;
      // The picture ends at the next picture or sequence header.
      EXPECT_TRUE(es.StartCodeAt(es.At(r.pos + r.size),
                                 [](uint8_t b) { return b == 0x00 || b == 0xB3; }));
    }
    // Play time: the largest PTS distance from the first picture so far
    // (every picture up to this one counts, left-out B pictures too).
    for (; next <= want[k]; next++) {
      int32_t d = (int32_t)(frames[next].pts45 - first);
      if (d > 0 && (uint32_t)d / 45 > maxPlay) maxPlay = (uint32_t)d / 45;
    }
    EXPECT_EQ(maxPlay, r.timeMs);
  }
  EXPECT_EQ(first, ThreadCommMvt.FirstPTS);
}

INSTANTIATE_TEST_SUITE_P(Streams, FfNav, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FfCase> &i) {
                           return std::string(i.param.name);
                         });

}  // namespace
