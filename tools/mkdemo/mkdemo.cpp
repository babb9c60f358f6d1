// mkdemo: makes a demo box root for the simulated receiver: the settings
// folder with the language file the package ships (data/Morvantide.lng) and
// the settings of the demo, the PC's busybox as the box's busybox, a model
// list, the menus' fonts (mkufnt), recordings made with ffmpeg (cached, EIT
// added by tsmod where a header is to be rebuilt from the stream) with the
// side files a real disk has, or lacks, so that one run shows every repair, a
// few orphaned side files, the script that the demo run plays and the boxsim
// options it needs.
//
//   mkdemo ROOT [--cache DIR]
//
// ROOT must not exist yet or be empty. The streams are kept in DIR (default:
// ROOT's parent folder/demo-cache) and copied from there next time. More
// content is one more row in kStreams, kRecordings or kSideFiles.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "nav/MvtSubs.h"
#include "osd/LangText.h"
#include "sim/host.h"

namespace {

// ---------------------------------------------------------------- files

bool MakeDirs(const std::string &path) {
  std::string cmd = "mkdir -p '" + path + "'";
  return system(cmd.c_str()) == 0;
}

bool WriteText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return (bool)out;
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool CopyFile(const std::string &from, const std::string &to, mode_t mode) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  if (!in || !out) return false;
  out << in.rdbuf();
  out.close();
  return chmod(to.c_str(), mode) == 0;
}

// 1 when the language file at path has an English text for every string the
// plug-in loads: a missing one would show up as a blank on the demo's screens.
bool HasEveryEnglishText(const std::string &path) {
  std::ifstream in(path);
  std::vector<bool> seen(LANG_TEXT_COUNT, false);
  std::string line;
  while (std::getline(in, line)) {
    int number = -1, end = 0;
    if (sscanf(line.c_str(), "en_%3d=%n", &number, &end) == 1 && end == 7 && number >= 0 &&
        number < LANG_TEXT_COUNT)
      seen[number] = true;
  }
  for (bool s : seen)
    if (!s) return false;
  return true;
}

std::string Dirname(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder this program lives in (its sibling tools are there).
std::string OwnFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  return Dirname(buf);
}

// ---------------------------------------------------------------- streams

// A stream made once with ffmpeg and kept in the cache; several recordings
// may be copies of one stream.
struct Stream {
  const char *cacheName;   // file in the cache folder
  const char *ffmpegArgs;  // everything between "ffmpeg" and the output
  const char *tsmodArgs;   // EIT and the like added afterwards (null: none)
  int minPackets;          // the stream must hold at least this many units
};

#define SD_VIDEO(src, secs)                                                                  \
  "-f lavfi -i " src "=size=720x576:rate=25:duration=" secs " -f lavfi -i sine=frequency=440:" \
  "duration=" secs " -c:v mpeg2video -b:v 3M -g 12 -bf 2 -c:a mp2 -b:a 128k"
// Broadcast H.264 carries buffering-period and picture-timing SEI in every
// access unit, with an access unit delimiter in front; x264 writes them with
// HRD signalling, which needs the VBV settings.
#define HD_VIDEO(src, secs, bframes)                                                        \
  "-f lavfi -i " src "=size=1280x720:rate=25:duration=" secs " -f lavfi -i sine=frequency=660:" \
  "duration=" secs " -c:v libx264 -preset veryfast -b:v 4M -maxrate 4M -bufsize 8M -bf " bframes \
  " -x264-params aud=1:nal-hrd=vbr:keyint=25:min-keyint=25:scenecut=0:b-pyramid=none"          \
  " -c:a mp2 -b:a 128k"
#define UNITS_192 " -mpegts_m2ts_mode 1"

// A header is rebuilt from the stream only when it holds 30000 packets; the
// event then comes from the EIT in the middle of the recording.
constexpr int kRebuildPackets = 30000;

enum StreamIndex { S_NATURE, S_CONCERT, S_NEWS, S_SHORT, S_EPISODE2, S_DOCU, S_RADIO };
const Stream kStreams[] = {
    {"sd-188.ts", SD_VIDEO("testsrc2", "12"), nullptr, 0},
    {"hd-192.m2ts", HD_VIDEO("testsrc2", "12", "2") UNITS_192, nullptr, 0},
    {"sd-192.m2ts", SD_VIDEO("smptebars", "8") UNITS_192, nullptr, 0},
    {"sd-188-short.ts", SD_VIDEO("smptebars", "4"), nullptr, 0},
    // The encoders need far less than 30000 packets for these pictures: the
    // mux rate fills the streams up with null packets, as a multiplex does.
    {"hd-188-eit.ts", HD_VIDEO("testsrc", "12", "0") " -muxrate 5M",
     "--event 0x2A31 --start '2026-12-21 19:30:00' --duration 00:45:00 --name 'Series'"
     " --text 'Episode 2: the second part.'",
     kRebuildPackets},
    {"sd-188-eit.ts", SD_VIDEO("testsrc", "12") " -muxrate 5M",
     "--event 0x2A40 --start '2026-12-21 21:00:00' --duration 01:30:00 --name 'Documentary'"
     " --text 'Coasts and islands.'",
     kRebuildPackets},
    {"radio-188.ts", "-f lavfi -i sine=frequency=520:duration=6 -c:a mp2 -b:a 192k", nullptr, 0},
};

// What ffprobe says about a stream, for its header.
struct Probe {
  word serviceId = 0, pmtPid = 0, pcrPid = 0, videoPid = 0, audioPid = 0;
  byte videoType = 0, audioType = 0;
  int seconds = 0;
};

// Output lines "key=value" of an ffprobe query; the first value of each key.
std::map<std::string, std::string> Ffprobe(const std::string &args, const std::string &path) {
  std::map<std::string, std::string> values;
  std::string cmd = "ffprobe -v error " + args + " -of default=nw=1 '" + path + "'";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return values;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    line[strcspn(line, "\r\n")] = '\0';
    char *eq = strchr(line, '=');
    if (!eq) continue;
    *eq = '\0';
    values.emplace(line, eq + 1);
  }
  pclose(p);
  return values;
}

word PidOf(const std::map<std::string, std::string> &v, const char *key) {
  auto it = v.find(key);
  return it == v.end() ? 0 : (word)strtoul(it->second.c_str(), nullptr, 0);
}

// Stream types of the PMT (ISO/IEC 13818-1 table 2-34) for ffmpeg's codecs.
byte StreamType(const std::string &codec) {
  if (codec == "mpeg2video") return 0x02;
  if (codec == "h264") return 0x1B;
  if (codec == "mp2" || codec == "mp3") return 0x03;
  return 0;
}

// The PIDs and types of the stream as muxed: ffmpeg moves them with its
// options (-mpegts_m2ts_mode puts video on 0x1011, for one).
bool ProbeStream(const std::string &path, Probe *out) {
  auto program = Ffprobe("-show_entries program=program_id,pmt_pid,pcr_pid:format=duration", path);
  auto video = Ffprobe("-select_streams v:0 -show_entries stream=codec_name,id", path);
  auto audio = Ffprobe("-select_streams a:0 -show_entries stream=codec_name,id", path);
  out->serviceId = PidOf(program, "program_id");
  out->pmtPid = PidOf(program, "pmt_pid");
  out->pcrPid = PidOf(program, "pcr_pid");
  out->videoPid = PidOf(video, "id");
  out->audioPid = PidOf(audio, "id");
  out->videoType = video.count("codec_name") ? StreamType(video["codec_name"]) : 0;
  out->audioType = audio.count("codec_name") ? StreamType(audio["codec_name"]) : 0;
  out->seconds = program.count("duration") ? atoi(program["duration"].c_str()) : 0;
  return out->pmtPid != 0 && (out->videoPid != 0 || out->audioPid != 0);
}

// Unit size of a transport stream file: 188 unless a sync byte follows every
// 4-byte prefix of the first units.
int UnitSize(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char buf[192 * 4];
  if (!in.read((char *)buf, sizeof buf)) return 188;
  for (int i = 0; i < 4; i++)
    if (buf[i * 192 + 4] != 0x47) return 188;
  return 192;
}

off_t FileSize(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Makes the stream in the cache unless it is there; returns its cache path,
// "" on failure. The cache name carries a hash of the arguments, so that a
// changed row makes a new file.
std::string CachedStream(const Stream &s, const std::string &cache) {
  std::string args = std::string(s.ffmpegArgs) + "|" + (s.tsmodArgs ? s.tsmodArgs : "");
  char tag[32];
  snprintf(tag, sizeof tag, "%016zx-", std::hash<std::string>()(args));
  std::string cached = cache + "/" + tag + s.cacheName;
  if (Exists(cached)) return cached;
  // Names of this process's own, so that two makers filling one cache at once
  // (parallel tests) never write into each other's half-made files.
  const std::string own = "." + std::to_string(getpid());
  std::string part = cached + own + ".part", eit = cached + own + ".eit";
  std::string cmd = std::string("ffmpeg -nostdin -y -loglevel error ") + s.ffmpegArgs +
                    " -f mpegts '" + part + "'";
  // A failed step leaves nothing behind in the cache.
  auto fail = [&](const char *what) {
    fprintf(stderr, "mkdemo: %s failed for %s\n", what, s.cacheName);
    unlink(part.c_str());
    unlink(eit.c_str());
    return std::string();
  };
  if (system(cmd.c_str()) != 0) return fail("ffmpeg");
  if (s.tsmodArgs) {
    cmd = OwnFolder() + "/tsmod '" + part + "' '" + eit + "' " + s.tsmodArgs + " > /dev/null";
    if (system(cmd.c_str()) != 0 || rename(eit.c_str(), part.c_str()) != 0) return fail("tsmod");
  }
  off_t packets = FileSize(part) / UnitSize(part);
  if (packets < s.minPackets) {
    fprintf(stderr, "mkdemo: %s has %lld packets, %d needed\n", s.cacheName, (long long)packets,
            s.minPackets);
    return fail("the packet count");
  }
  if (rename(part.c_str(), cached.c_str()) != 0) return fail("storing");
  return cached;
}

// ---------------------------------------------------------------- recordings

// How a recording arrives on the demo disk.
enum Sidecars : unsigned {
  WITH_INF = 1,    // a header as the receiver would have written it
  WITH_NAV = 2,    // a nav file built in advance, so that no nav is due
  WITH_CUT = 4,    // a cut list
  EMPTY_INF = 8,   // a header file of 0 bytes (the receiver died while writing it)
  FILE_TIME_0 = 16,  // the file time of a box whose clock was not set (1970)
};

// Header bytes as other programs and the firmware leave them; written after
// the nav, since building one clears the crypt state.
struct HeaderBytes {
  byte cryptFlags;  // 1: encrypted
  byte scanFlags;   // iqt_DoNotScan and the like
  byte ciPlus;      // 1: a CI+ recording
};

struct Recording {
  const char *boxPath;  // below ROOT/mnt/hd/DataFiles
  StreamIndex stream;
  unsigned sidecars;
  const char *service;  // header fields
  const char *event;
  const char *description;
  HeaderBytes bytes;
};

// The recording the demo's boxsim plays: no blank in its path, as the
// options file is split at blanks.
const char kPlaying[] = "/mnt/hd/DataFiles/Tonight.rec";

// SD and HD, 188-byte packets and 192-byte units without .nav; one without
// .inf and one with an empty .inf, both rebuilt from the stream; the repairs
// of the file list (time stamp, name, orphans), a never-scanned recording that
// another program marked not to scan (moved to AutoDescramble), a CI+ and a
// radio recording, a folder ending in "-", and the recording that is playing.
const Recording kRecordings[] = {
    {"Nature SD.rec", S_NATURE, WITH_INF, "Demo One", "Nature", "Animals of the north.", {0, 0, 0}},
    {"Concert HD.rec", S_CONCERT, WITH_INF, "Demo HD", "Concert", "An evening of music.", {0, 0, 0}},
    {"News SD.rec", S_NEWS, WITH_INF, "Demo One", "News", "The news of the day.", {0, 0, 0}},
    {"Series/Episode 1.rec", S_SHORT, WITH_INF | WITH_NAV, "Demo Two", "Series", "Episode 1.",
     {0, 0, 0}},
    {"Series/Episode 2.rec", S_EPISODE2, 0, "", "", "", {0, 0, 0}},
    {"Documentary.rec", S_DOCU, EMPTY_INF, "", "", "", {0, 0, 0}},
    {"Archive/Old Match.rec", S_SHORT, WITH_INF | WITH_NAV | FILE_TIME_0, "Demo Sport",
     "Old Match", "The final of 2004.", {0, 0, 0}},
    {"Caf\xe9.rec", S_SHORT, WITH_INF | WITH_NAV | WITH_CUT, "Demo Two", "Caf\xc3\xa9",
     "A name copied from an 8-bit disk.", {0, 0, 0}},
    {"Pay TV Film.rec", S_SHORT, WITH_INF | WITH_NAV | WITH_CUT, "Demo Pay", "Pay TV Film",
     "Encrypted, not to be scanned.", {1, iqt_DoNotScan, 0}},
    {"CI Plus Show.rec", S_SHORT, WITH_INF, "Demo CI+", "CI Plus Show", "Recorded through CI+.",
     {0, 0, 1}},
    {"Radio Night.rec", S_RADIO, WITH_INF, "Demo Radio", "Radio Night", "Music.", {0, 0, 0}},
    {"Unsorted-/Clip.rec", S_SHORT, WITH_INF, "Demo Two", "Clip", "Left alone.", {0, 0, 0}},
    {"Tonight.rec", S_SHORT, WITH_INF, "Demo One", "Tonight", "Being watched.", {0, 0, 0}},
};

// Orphaned side files: their recording is gone.
struct SideFile {
  const char *boxPath;  // below ROOT/mnt/hd/DataFiles
  const char *content;
};
const SideFile kSideFiles[] = {
    {"Old Film.rec.nav", "not a nav any more"},
    {"Old Film.cut", "not a cut list any more"},
};

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// TF time (MJD x 65536 + hour x 256 + minute) of a local date and time.
dword TFTime(int y, int mo, int d, int h, int mi) {
  long mjd = DaysFromCivil(y, mo, d) + 40587;  // 1970-01-01 is MJD 40587
  return (dword)mjd << 16 | (dword)h << 8 | (dword)mi;
}

// The recording's header in the satellite TMS layout, with the PIDs the
// stream really has.
bool WriteInf(const Recording &r, const Probe &p, const std::string &target) {
  static RecHeaderInfo info;
  memset(&info, 0, sizeof info);
  const int minutes = p.seconds / 60;
  info.StartTime = TFTime(2026, 12, 20, 20, 15);
  info.DurationMin = (word)minutes;
  info.DurationSec = (word)(p.seconds % 60);
  info.ServiceType = p.videoPid ? 0 : 1;  // TV or radio
  info.ServiceID = p.serviceId;
  info.PMTPID = p.pmtPid;
  info.PCRPID = p.pcrPid;
  info.VideoPID = p.videoPid;
  info.AudioPID = p.audioPid;
  info.VideoStreamType = p.videoType;
  info.AudioStreamType = p.audioType;
  snprintf(info.ServiceName, sizeof info.ServiceName, "%s", r.service);
  info.EventDuration = (dword)minutes + 1;
  info.EventID = 1000;
  info.EventStartTime = info.StartTime;
  info.EventEndTime = TFTime(2026, 12, 20, 20, 16 + minutes);
  snprintf(info.EventName, sizeof info.EventName, "%s", r.event);
  snprintf(info.EventDescription, sizeof info.EventDescription, "%s", r.description);
  std::vector<byte> buffer(RECHEADER_BUFFER_SIZE);
  if (!HDD_EncodeRECHeader(buffer.data(), &info, ST_TMSS)) return false;
  std::ofstream out(target + ".inf", std::ios::binary);
  out.write((const char *)buffer.data(), INF_SIZE);
  return (bool)out;
}

// Sets the flag bytes of a written header in place.
bool PatchInf(const HeaderBytes &b, const std::string &target) {
  if (b.cryptFlags == 0 && b.scanFlags == 0 && b.ciPlus == 0) return true;
  FILE *f = fopen((target + ".inf").c_str(), "r+b");
  if (!f) return false;
  const struct {
    size_t offset;
    byte value;
  } fields[] = {
      {INF_CRYPTFLAGS, b.cryptFlags}, {INF_SCANFLAGS, b.scanFlags}, {INF_CIPLUSFLAG, b.ciPlus}};
  bool ok = true;
  for (const auto &field : fields)
    ok = ok && fseek(f, (long)field.offset, SEEK_SET) == 0 && fputc(field.value, f) != EOF;
  return fclose(f) == 0 && ok;
}

// Builds the recording's nav with the plug-in's own nav job, run in this
// process on the demo root.
bool WriteNav(const std::string &boxPath) {
  ClearThreadCommMvt();
  snprintf(ThreadCommMvt.FileName, sizeof ThreadCommMvt.FileName, "%s", boxPath.c_str());
  ThreadCommMvt.ThreadRunning.store(1);
  GenerateNAV(nullptr);
  bool ok = ThreadCommMvt.NavRecords > 0 && !ThreadCommMvt.EncryptionAbort;
  ClearThreadCommMvt();
  return ok;
}

bool MakeRecording(const Recording &r, const std::vector<std::string> &streams,
                   const std::string &data) {
  const std::string &cached = streams[r.stream];
  const std::string target = data + "/" + r.boxPath;
  MakeDirs(Dirname(target));
  if (!CopyFile(cached, target, 0644)) return false;
  if (r.sidecars & WITH_INF) {
    Probe probe;
    if (!ProbeStream(cached, &probe)) {
      fprintf(stderr, "mkdemo: ffprobe cannot tell the PIDs of %s\n", cached.c_str());
      return false;
    }
    if (!WriteInf(r, probe, target)) {
      fprintf(stderr, "mkdemo: cannot write the header of %s\n", r.boxPath);
      return false;
    }
  }
  if ((r.sidecars & EMPTY_INF) && !WriteText(target + ".inf", "")) return false;
  if ((r.sidecars & WITH_NAV) && !WriteNav(std::string("/mnt/hd/DataFiles/") + r.boxPath)) {
    fprintf(stderr, "mkdemo: cannot build the nav of %s\n", r.boxPath);
    return false;
  }
  if (!PatchInf(r.bytes, target)) return false;
  if (r.sidecars & WITH_CUT) {
    // The cut list is named after the recording without its extension.
    std::string cut = target.substr(0, target.size() - 4) + ".cut";
    if (!WriteText(cut, std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8))) return false;
  }
  if (r.sidecars & FILE_TIME_0) {
    struct utimbuf epoch = {0, 0};
    if (utime(target.c_str(), &epoch) != 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------- settings and script

// StateDebug makes the log show every state of the run and each recording's
// flags; Quorrel mode moves recordings marked for the auto-descramble folder;
// orphans are removed and file names repaired.
const char kSettings[] =
    "StateDebug=1\r\n"
    "Quorrel=1\r\n"
    "RemoveOrphanedFiles=1\r\n"
    "FixFileNames=1\r\n";

// Simulated seconds: the run opens its window by itself; look at it, open
// the quick menu below it, close the menu and then the window (opened through
// the menu it would stay until closed), and let the run go on to its end.
const char kScript[] =
    "# Morvantide demo: the progress window and its quick menu\n"
    "0.5 screenshot progress.png\n"
    "1.0 key 0x1001C\n"
    "1.5 screenshot quickmenu.png\n"
    "2.0 key 0x10017\n"
    "2.5 key 0x10017\n";

// The model list: boxsim's default system id (22010) first, then the
// invented models of the other tests, so that any of them can be chosen with
// --sysid. Quorrel mode and the header layouts need the model of the box.
const char *const kModels[] = {
    "22010:5:4:rec:Halvard Sat 9000", "0x5A01:5:4:rec:Halvard Sat 9100",
    "0x5A02:6:2:rec:Halvard Terra 9200", "0x5A03:7:2:rec:Halvard Cable 9300",
};

// boxsim options of the demo run, separated by blanks: the recording that is
// being played.
std::string DemoOptions() { return std::string("--playing ") + kPlaying + "\n"; }

std::string FindBusybox() {
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/busybox";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

int Usage() {
  fprintf(stderr, "usage: mkdemo ROOT [--cache DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argv[1][0] == '-') return Usage();
  std::string root = argv[1];
  std::string cache = Dirname(root) + "/demo-cache";
  for (int i = 2; i < argc; i++) {
    if (strcmp(argv[i], "--cache") == 0 && i + 1 < argc)
      cache = argv[++i];
    else
      return Usage();
  }

  const std::string hd = root + "/mnt/hd";
  const std::string settings = hd + "/ProgramFiles/Settings";
  const std::string own = settings + "/Morvantide";
  const std::string data = hd + "/DataFiles";
  for (const std::string &d : {own, data, hd + "/tmp", cache}) {
    if (!MakeDirs(d)) {
      fprintf(stderr, "mkdemo: cannot create %s\n", d.c_str());
      return 1;
    }
  }

  // The language file the package ships; the build puts it beside this program.
  if (!CopyFile(OwnFolder() + "/Morvantide.lng", own + "/Morvantide.lng", 0644)) {
    fprintf(stderr, "mkdemo: cannot copy %s/Morvantide.lng\n", OwnFolder().c_str());
    return 1;
  }
  if (!HasEveryEnglishText(own + "/Morvantide.lng")) {
    fprintf(stderr, "mkdemo: %s/Morvantide.lng lacks English texts of the %d strings\n",
            OwnFolder().c_str(), LANG_TEXT_COUNT);
    return 1;
  }
  if (!WriteText(own + "/Morvantide.ini", kSettings) || !WriteText(root + "/demo.script", kScript) ||
      !WriteText(root + "/demo.options", DemoOptions())) {
    fprintf(stderr, "mkdemo: cannot write the settings\n");
    return 1;
  }

  std::string busybox = FindBusybox();
  if (busybox.empty() || !CopyFile(busybox, hd + "/ProgramFiles/busybox", 0755)) {
    fprintf(stderr, "mkdemo: no busybox to copy\n");
    return 1;
  }

  // The stand-in stripping tool where the user installs the real one, with the
  // folder of its log. It is used only when the settings enable it.
  if (!CopyFile(OwnFolder() + "/Trimwell", hd + "/ProgramFiles/Trimwell", 0755) ||
      !MakeDirs(settings + "/Clipwright")) {
    fprintf(stderr, "mkdemo: cannot install Trimwell\n");
    return 1;
  }

  std::string modellist = OwnFolder() + "/mkmodellist '" + settings + "/FirmwareTMS.dat'";
  for (const char *m : kModels) modellist += std::string(" --model '") + m + "'";
  if (system(modellist.c_str()) != 0) {
    fprintf(stderr, "mkdemo: mkmodellist failed\n");
    return 1;
  }

  // The menus draw their texts with the standard fonts, made from DejaVu.
  std::string fonts = OwnFolder() + "/mkufnt --standard '" + settings + "/Fonts'";
  if (system(fonts.c_str()) != 0) {
    fprintf(stderr, "mkdemo: mkufnt failed\n");
    return 1;
  }

  std::vector<std::string> streams;
  for (const Stream &s : kStreams) {
    streams.push_back(CachedStream(s, cache));
    if (streams.back().empty()) return 1;
  }

  // The nav jobs below run on the demo root; what they log there is not part
  // of the demo's own log.
  if (!SimSetBoxRoot(root.c_str())) {
    fprintf(stderr, "mkdemo: cannot use %s as box root\n", root.c_str());
    return 1;
  }
  for (const Recording &r : kRecordings)
    if (!MakeRecording(r, streams, data)) return 1;
  for (const SideFile &f : kSideFiles)
    if (!WriteText(data + "/" + f.boxPath, f.content)) return 1;
  unlink((own + "/Morvantide.log").c_str());
  unlink((root + "/dev/pts/0").c_str());

  printf("demo box root: %s\n", root.c_str());
  return 0;
}
