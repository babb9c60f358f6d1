// Nav jobs in whole runs of the plug-in inside boxsim: recordings SD and HD in
// 188-byte packets and 192-byte units get their navs with the statistics
// lines, a second run builds nothing again, a job that finds no video is
// logged as failed without statistics, and a stop request during a job leaves
// the old nav, the flags and no temporary file behind.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "tests/e2e/e2e_run.h"
#include "tests/nav/navtest.h"
#include "tests/support/ffstreams.h"

namespace {

constexpr word kVideoPid = 0x100, kAudioPid = 0x101, kPmtPid = 0x1000;  // ffmpeg's PIDs

// A header as the receiver writes it, in the satellite TMS layout.
std::string Header(word videoPid, word pmtPid, bool hd) {
  static RecHeaderInfo info;
  memset(&info, 0, sizeof info);
  info.StartTime = (dword)61394 << 16 | 20 << 8 | 15;  // 2026-12-20 20:15
  info.DurationMin = 1;
  info.ServiceType = 0;  // TV
  info.ServiceID = 1;
  info.PMTPID = pmtPid;
  info.PCRPID = videoPid;
  info.VideoPID = videoPid;
  info.AudioPID = kAudioPid;
  info.VideoStreamType = hd ? 0x1B : 0x02;
  info.AudioStreamType = 0x03;
  snprintf(info.ServiceName, sizeof info.ServiceName, "%s", "Test TV");
  snprintf(info.EventName, sizeof info.EventName, "%s", "Test");
  std::vector<byte> buffer(RECHEADER_BUFFER_SIZE);
  EXPECT_EQ(1, HDD_EncodeRECHeader(buffer.data(), &info, ST_TMSS));
  return std::string((const char *)buffer.data(), INF_SIZE);
}

// Frames ffprobe decodes in a recording.
int FfprobeFrames(const std::string &path) {
  std::string cmd = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                    "stream=nb_read_frames -of csv=p=0 '" + path + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  int n = -1;
  if (fscanf(p, "%d", &n) != 1) n = -1;
  pclose(p);
  return n;
}

struct Rec {
  const char *name;  // below /mnt/hd/DataFiles
  const char *args;
  int unit;
  bool hd;
};

#define SRC "-f lavfi -i testsrc2=size=352x288:rate=25:duration=4 "
#define SND "-f lavfi -i sine=frequency=440:duration=4 -c:a mp2 -b:a 128k "
#define X264 "-c:v libx264 -preset veryfast -b:v 900k -maxrate 900k -bufsize 1800k " \
             "-x264-params aud=1:nal-hrd=vbr:keyint=25:min-keyint=25:scenecut=0:b-pyramid=none "

static const Rec kRecs[] = {
    {"Nature SD.rec", SRC SND "-c:v mpeg2video -b:v 2M -g 12 -bf 2", 188, false},
    {"News SD.rec", SRC SND "-c:v mpeg2video -b:v 2M -g 15 -bf 2", 192, false},
    {"Concert HD.rec", SRC SND X264 "-bf 2", 192, true},
    {"Series/Episode 2.rec", SRC SND X264 "-bf 0", 188, true},
};

class NavRun : public E2eRun {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    PutLanguageFile();
    PutBusybox();
  }
};

TEST_F(NavRun, RecordingsGetTheirNavsOnceAndTheStatistics) {
  for (const Rec &r : kRecs) {
    std::string src = FfStream(std::string("e2e_") + (r.hd ? "hd" : "sd") + std::to_string(r.unit) +
                                   (strstr(r.args, "-bf 0") ? "_nob" : ""),
                               r.args, r.unit);
    ASSERT_FALSE(src.empty()) << r.name;
    const std::string rec = std::string("/mnt/hd/DataFiles/") + r.name;
    PutFile(rec, ReadHostFile(src));
    PutFile(rec + ".inf", Header(kVideoPid, kPmtPid, r.hd));
  }
  ASSERT_EQ(0, Run("", {"--max-seconds", "300"})) << runOutput;
  EXPECT_EQ("true", Report(kRepTapExit));

  std::vector<std::string> navs;
  std::vector<std::string> lines = LogLines();
  for (const Rec &r : kRecs) {
    SCOPED_TRACE(r.name);
    const std::string rec = std::string("/mnt/hd/DataFiles/") + r.name;
    std::string nav = box.ReadFile(rec + ".nav");
    navs.push_back(nav);
    const size_t size = r.hd ? 64 : 32;
    ASSERT_EQ(0u, nav.size() % size);
    const size_t records = nav.size() / size;
    // These encoders put no B picture before the first reference, so only
    // the last two pictures miss a record (the last PES is never complete,
    // the picture before it stays pending).
    int frames = FfprobeFrames(box.Host(rec));
    printf("[ ffprobe  ] %-22s %s %d: %d frames, %zu records\n", r.name, r.hd ? "HD" : "SD",
           r.unit, frames, records);
    EXPECT_EQ((size_t)(frames - 2), records);
    EXPECT_FALSE(box.Exists(rec + ".nav.orig"));
    EXPECT_FALSE(box.Exists(rec + ".nav.Mvt"));
    char created[80];
    snprintf(created, sizeof created, "  ...%s nav successfully created (%zu records).",
             r.hd ? "HD" : "SD", records);
    // The test language file words line 26 "Now %s".
    std::string detected = std::string("  ...192=") + (r.unit == 192 ? "yes" : "no") +
                           ", HD=" + (r.hd ? "yes" : "no");
    ExpectLogInOrder({"Now 02 " + rec, detected, created});
  }
  int stats[3] = {0, 0, 0};
  for (const std::string &l : lines) {
    if (l.rfind("  ...Play time: 00:00:03.", 0) == 0) stats[0]++;
    if (l.rfind("  ...Processed packets: ", 0) == 0) stats[1]++;
    if (l.rfind("  ...Unprocessed packets: ", 0) == 0) stats[2]++;
  }
  for (int s : stats) EXPECT_EQ((int)std::size(kRecs), s);

  // The second run finds every recording scanned with its nav: nothing is built.
  ASSERT_EQ(0, Run("", {"--max-seconds", "300"})) << runOutput;
  for (size_t i = 0; i < std::size(kRecs); i++) {
    EXPECT_EQ(navs[i], box.ReadFile(std::string("/mnt/hd/DataFiles/") + kRecs[i].name + ".nav"));
  }
  for (const std::string &l : LogLines()) {
    EXPECT_EQ(std::string::npos, l.find("nav successfully created")) << l;
  }
}

TEST_F(NavRun, JobWithoutAVideoStreamIsLoggedAsFailed) {
  // A TV recording whose header names no video PID and whose stream holds
  // none: the job finds nothing to index.
  tsw::Writer w(188);
  tsw::StreamSpec spec;
  spec.withVideo = false;
  spec.pmtPid = kPmtPid;
  tsw::WriteSimpleStream(w, spec);
  const std::string rec = "/mnt/hd/DataFiles/No Picture.rec";
  PutFile(rec, std::string(w.data.begin(), w.data.end()));
  std::string inf = Header(0, kPmtPid, false);
  inf[INF_CRYPTFLAGS] = (char)((inf[INF_CRYPTFLAGS] & ~3) | 1);  // marked crypted
  PutFile(rec + ".inf", inf);
  ASSERT_EQ(0, Run("", {"--max-seconds", "300"})) << runOutput;
  EXPECT_EQ("true", Report(kRepTapExit));

  ExpectLogInOrder({"  ...calculating SD NAV", "  ...found video stream at PID 0x0000",
                    "  ...failed to create the nav."});
  for (const std::string &l : LogLines()) {
    EXPECT_EQ(std::string::npos, l.find("  ...Play time: ")) << l;
    EXPECT_EQ(std::string::npos, l.find("  ...Processed packets: ")) << l;
  }
  // Nothing was learnt about the encryption: the mark stays.
  EXPECT_EQ(1, box.ReadFile(rec + ".inf")[INF_CRYPTFLAGS] & 3);
  EXPECT_FALSE(box.Exists(rec + ".nav"));
  EXPECT_FALSE(box.Exists(rec + ".nav.Mvt"));
}

TEST_F(NavRun, StopRequestDuringAJobLeavesTheOldState) {
  // A recording that takes a while: 3000 pictures of 12 kB (about 40 MB).
  tsw::Writer w(188);
  tsw::StreamSpec spec;
  spec.videoPid = kVideoPid;
  spec.pmtPid = kPmtPid;
  spec.pictures = 3000;
  spec.pictureBytes = 12000;
  tsw::WriteSimpleStream(w, spec);
  const std::string rec = "/mnt/hd/DataFiles/Long.rec";
  const std::string data(w.data.begin(), w.data.end());
  const std::string inf = Header(kVideoPid, kPmtPid, false);
  struct Case {
    const char *name;
    const char *request;  // script lines after the key presses
    const char *taken;    // logged when the request is taken
  };
  // Key 3 of the open quick menu is its stop-now line.
  static const Case kCases[] = {
      {"stop event", "1.0 stop 0\n", "Shutdown request from user or firmware. Terminating"},
      {"terminate message", "1.0 tapcom 0\n", "Shutdown request via TAPCOM. Terminating"},
      {"quick menu stop now", "0.8 key 0x1001C\n1.0 key 0x10003\n", "Stopped by user"},
  };
  // A key press slows a running job to a packet per millisecond for ten
  // seconds. Pressing a key the window passes on at every tick of the first
  // half second catches the job within a tick of its start, however fast
  // this machine is.
  std::string keys;
  for (int t = 1; t <= 50; t++) {
    char line[40];
    snprintf(line, sizeof line, "%d.%02d key 0x10001\n", t / 100, t % 100);
    keys += line;
  }
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    PutFile(rec, data);
    PutFile(rec + ".inf", inf);
    ASSERT_EQ(0, Run(keys + c.request)) << runOutput;
    EXPECT_EQ("true", Report(kRepTapExit));
    // The request and the job's first lines come from two threads, so only
    // the order within each thread is fixed.
    ExpectLogInOrder({"Now 02 " + rec, "  ...calculating SD NAV", "MVT thread will be stopped"});
    ExpectLogInOrder({"Now 02 " + rec, c.taken, "MVT thread will be stopped"});
    // It had no nav (that is why it was listed) and still has none.
    EXPECT_FALSE(box.Exists(rec + ".nav"));
    EXPECT_FALSE(box.Exists(rec + ".nav.Mvt"));
    EXPECT_TRUE(inf == box.ReadFile(rec + ".inf"));  // flags untouched
    for (const std::string &l : LogLines()) {
      EXPECT_EQ(std::string::npos, l.find("  ...Play time: ")) << l;
    }
  }
}

}  // namespace
