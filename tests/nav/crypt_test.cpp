// The encryption rules of the nav job on ffmpeg-made recordings whose video
// packets tsmod scrambled over chosen stretches, as a receiver records them
// before its descrambler has the key or when it loses it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "nav/MvtSubs.h"
#include "tests/nav/navtest.h"
#include "tests/support/ffstreams.h"

namespace {

constexpr uint16_t kFfVideoPid = 0x0100;

struct CryptCase {
  const char *name;
  bool hd;
  std::string tsmod;  // options: --scramble FIRST:COUNT ..., --drop-pcr
  int startMs, blockMs;
  bool stops;
  const char *logLine;  // expected in the log (null: none checked)
};

// n stretches of len video packets, gap packets apart, from first on.
std::string Stretches(int first, int n, int len, int gap) {
  std::string s;
  for (int i = 0; i < n; i++) {
    s += " --scramble " + std::to_string(first + i * (len + gap)) + ":" + std::to_string(len);
  }
  return s;
}

class CryptStreams : public NavBoxTest {};

TEST_F(CryptStreams, EncryptionRules) {
  const std::string sd =
      FfStream("crypt_sd", "-f lavfi -i testsrc2=size=352x288:rate=25:duration=6 -f lavfi -i "
                           "sine=duration=6 -c:v mpeg2video -b:v 2M -g 12 -bf 2 -c:a mp2", 188);
  const std::string hd = FfStream(
      "crypt_hd", "-f lavfi -i testsrc2=size=352x288:rate=25:duration=6 -c:v libx264 -preset "
                  "veryfast -b:v 2M -maxrate 2M -bufsize 2M -x264-params aud=1:nal-hrd=vbr", 192);
  ASSERT_FALSE(sd.empty());
  ASSERT_FALSE(hd.empty());
  // About 1300 video packets a second at 2 Mbit/s.
  const CryptCase kCases[] = {
      {"2 s scrambled at the start, inside a 4 s start window", false, " --scramble 0:2600", 4000,
       200, false, "  ...ignored a "},
      {"the same stretch with no start window", false, " --scramble 0:2600", 0, 200, true, nullptr},
      {"a second scrambled in the middle, 200 ms tolerated", false, " --scramble 3000:1300", 0,
       200, true, nullptr},
      {"a second scrambled in the middle, 2 s tolerated", false, " --scramble 3000:1300", 0, 2000,
       false, "  ...ignored a "},
      {"30 short blocks", false, Stretches(1000, 30, 3, 100), 0, 1000, false, nullptr},
      {"31 short blocks", false, Stretches(1000, 31, 3, 100), 0, 1000, true,
       "  ...too many ignored crypted blocks."},
      {"31 short blocks, HD", true, Stretches(1000, 31, 3, 100), 0, 1000, true,
       "  ...too many ignored encrypted blocks."},
      {"1000 scrambled packets and no PCR", false, " --drop-pcr --scramble 0:1000", 0, 1000, false,
       nullptr},
      {"1001 scrambled packets and no PCR", false, " --drop-pcr --scramble 0:1001", 0, 1000, true,
       "  ...detected 1000 encrypted packets without a valid PCR."},
  };
  for (const CryptCase &c : kCases) {
    SCOPED_TRACE(c.name);
    BoxRoot fresh;
    PrepareBox(fresh);
    const std::string rec = "/mnt/hd/DataFiles/Crypt.rec";
    std::string cmd = std::string(MORVANTIDE_BIN_DIR) + "/tsmod '" + (c.hd ? hd : sd) + "' '" +
                      fresh.Host(rec) + "'" + c.tsmod + " > /dev/null";
    ASSERT_EQ(0, system(cmd.c_str())) << cmd;
    ASSERT_TRUE(fresh.WriteFile(rec + ".inf", MakeInf(kFfVideoPid, c.hd ? 0x1B : 0x02, 0)));
    JobSettings js;
    js.startMs = c.startMs;
    js.blockMs = c.blockMs;
    RunJob(rec, js);
    ASSERT_GT(ThreadCommMvt.VideoPackets, 0u);
    EXPECT_EQ(c.stops ? 1 : 0, ThreadCommMvt.EncryptionAbort);
    EXPECT_EQ(!c.stops, fresh.Exists(rec + ".nav"));
    EXPECT_FALSE(fresh.Exists(rec + ".nav.Mvt"));
    // A clear recording of a free service stays 0; an abort marks it crypted.
    EXPECT_EQ(c.stops ? 1 : 0, InfCryptByte(fresh.ReadFile(rec + ".inf")));
    if (c.logLine) {
      EXPECT_NE(std::string::npos, ReadLog(fresh).find(c.logLine)) << ReadLog(fresh);
    }
  }
}

}  // namespace
