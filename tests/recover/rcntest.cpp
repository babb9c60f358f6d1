// Helpers of the recovery tests (see rcntest.h).
#include "tests/recover/rcntest.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "sim/host.h"
#include "tests/firmware/modellist.h"
#include "tests/support/ffstreams.h"

// The ids go into the SDT, PAT and PMT ffmpeg writes.
#define RCN_IDS " -mpegts_original_network_id 133 -mpegts_transport_stream_id 1057 " \
                "-mpegts_service_id 11110"

// Produces the inputs of the recovery tests by running ffmpeg and tsmod and by encoding headers in
// memory. RcnStream makes the base recording with fixed ids, Tsmod rewrites it with the options
// EventOptions puts together, and RcnHeader builds a header that can match the result. The ids
// given to ffmpeg must equal the constants in the header file, or expected log lines and header
// matches fail. Commands go through the shell, so free text has to pass through ShellWord first.
std::string RcnStream(bool big, int unit) {
  if (big) {
    // 10 s at a mux rate of 27 Mbit/s: about 33 MB of video and padding.
    return FfStream("rcn_big",
                    "-f lavfi -i testsrc2=size=352x288:rate=25:duration=10 -c:v mpeg2video "
                    "-b:v 1M -g 12 -bf 2 -muxrate 27M" RCN_IDS, unit);
  }
  return FfStream("rcn_small",
                  "-f lavfi -i testsrc2=size=352x288:rate=25:duration=4 -f lavfi -i "
                  "sine=duration=4 -c:v mpeg2video -b:v 2M -g 12 -bf 2 -c:a mp2" RCN_IDS,
                  unit);
}

// Inside single quotes the shell treats everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string ShellWord(const std::string &text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// The options are appended unquoted because they hold several words; callers quote the values
// within them.
bool Tsmod(const std::string &in, const std::string &out, const std::string &options) {
  std::string cmd = std::string(MORVANTIDE_BIN_DIR) + "/tsmod " + ShellWord(in) + " " +
                    ShellWord(out) + " " + options + " > /dev/null";
  return system(cmd.c_str()) == 0;
}

std::string EventOptions(int eventId, const std::string &name, const char *startUtc,
                         const char *extra) {
  // The following event gets the next id and starts at 20:00, when the present one ends (19:15
  // plus 45 minutes). extra goes in before the second --event.
  return "--event " + std::to_string(eventId) + " --start " + ShellWord(startUtc) +
         " --duration 00:45:00 --name " + ShellWord(name) + " " + extra + " --event " +
         std::to_string(eventId + 1) + " --start '2017-12-24 20:00:00' --duration 01:00:00" +
         " --running 1 --name 'Weather'";
}

std::string RcnHeader(word onid, word tsid, word sid, dword eventId) {
  static RecHeaderInfo info;
  // The struct is static and keeps its values between calls, so it is cleared first.
  memset(&info, 0, sizeof info);
  // The upper 16 bits hold the day as a Modified Julian Date, then one byte each for hour and
  // minute. The cast is needed because 58111 << 16 does not fit a signed int.
  info.StartTime = (dword)58111 << 16 | 20 << 8 | 15;  // 2017-12-24 20:15
  info.DurationMin = 10;
  info.ServiceType = 0;  // TV
  info.ServiceID = sid;
  info.PMTPID = kRcnPmtPid;
  info.PCRPID = kRcnVideoPid;
  info.VideoPID = kRcnVideoPid;
  info.VideoStreamType = 0x02;
  info.AudioStreamType = 0x03;
  info.NWID = onid;
  info.PSID = tsid;
  info.EventID = eventId;
  snprintf(info.ServiceName, sizeof info.ServiceName, "%s", "Test TV");
  snprintf(info.EventName, sizeof info.EventName, "%s", "News");
  std::vector<byte> buffer(RECHEADER_BUFFER_SIZE);
  // A failed encoding returns an empty string, which the caller's size check catches.
  if (!HDD_EncodeRECHeader(buffer.data(), &info, ST_TMSS)) return "";
  return std::string((const char *)buffer.data(), INF_SIZE);
}

bool CopyHostFile(const std::string &from, const std::string &to) {
  FILE *in = fopen(from.c_str(), "rb");
  if (!in) return false;
  FILE *out = fopen(to.c_str(), "wb");
  if (!out) {
    fclose(in);
    return false;
  }
  static char buf[1 << 16];
  size_t n;
  bool ok = true;
  while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0) ok = fwrite(buf, 1, n, out) == n;
  fclose(in);
  // fclose comes first so the file is closed even after a failed write; it can also report an
  // error when flushing the last data.
  return fclose(out) == 0 && ok;
}

long long HostFileSize(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

void PutRcnModelList(const BoxRoot &box) {
  ForgetModelList();
  std::vector<byte> list = MakeModelList({{(word)TAP_GetSystemId(), "Test Sat", ST_TMSS, 4, 0}});
  box.WriteFile(kModelListSettings, std::string((const char *)list.data(), list.size()));
}
