// mkdemo: makes a demo box root for the simulated receiver: the settings
// folder with a language file and a few settings, the PC's busybox as the
// box's busybox, a model list, recordings made with ffmpeg (cached) with their
// .inf and, for some, a .nav, a few orphaned side files, and the script that
// the demo run plays.
//
//   mkdemo ROOT [--cache DIR]
//
// ROOT must not exist yet or be empty. The ffmpeg outputs are kept in DIR
// (default: ROOT's parent folder/demo-cache) and copied from there next time.
// More content is one more row in kRecordings or kSideFiles.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "nav/MvtSubs.h"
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

// ---------------------------------------------------------------- language file

// All 42 texts in English and German. The numbers with a role: 2 and 3 the
// values of a switch, 23 and 24 the progress captions, 25 the message before
// an auto-descramble window, 26 the format of the per-recording log line, 27
// and 28 the end messages, 29 to 32 the quick-menu lines. The others belong to
// screens of the menu framework and are given plain texts of their kind.
constexpr int kLangStrings = 42;

struct LangText {
  int number;
  const char *en;
  const char *de;
};
const LangText kTexts[] = {
    {0, "Morvantide", "Morvantide"},
    {1, "Recordings", "Aufnahmen"},
    {2, "off", "aus"},
    {3, "on", "ein"},
    {4, "Yes", "Ja"},
    {5, "No", "Nein"},
    {6, "OK", "OK"},
    {7, "Cancel", "Abbrechen"},
    {8, "Exit", "Beenden"},
    {9, "Settings", "Einstellungen"},
    {10, "Save", "Speichern"},
    {11, "Back", "Zur\xc3\xbc" "ck"},
    {12, "Page up", "Seite hoch"},
    {13, "Page down", "Seite runter"},
    {14, "Select", "Ausw\xc3\xa4hlen"},
    {15, "Please wait...", "Bitte warten..."},
    {16, "Error", "Fehler"},
    {17, "Warning", "Warnung"},
    {18, "Information", "Information"},
    {19, "Nav files", "Nav-Dateien"},
    {20, "Inf files", "Inf-Dateien"},
    {21, "Auto-descramble", "Automatische Entschl\xc3\xbcsselung"},
    {22, "Stripping", "Verkleinern"},
    {23, "Recording %d of %d", "Aufnahme %d von %d"},
    {24, "Nothing to do", "Nichts zu tun"},
    {25, "Auto-descrambling starts soon. Switching off.",
     "Die automatische Entschl\xc3\xbcsselung beginnt gleich. Ausschalten."},
    {26, "Processing %s", "Bearbeite %s"},
    {27, "Done. The receiver switches off...", "Fertig. Der Receiver schaltet ab..."},
    {28, "Done.", "Fertig."},
    {29, "Switch off when done", "Danach ausschalten"},
    {30, "Stop after this recording", "Nach dieser Aufnahme anhalten"},
    {31, "Stop now", "Jetzt anhalten"},
    {32, "Recordings still to do", "Noch zu bearbeitende Aufnahmen"},
    {33, "Files list", "Dateiliste"},
    {34, "No recordings found", "Keine Aufnahmen gefunden"},
    {35, "Recording is playing", "Aufnahme wird abgespielt"},
    {36, "Recording in progress", "Aufnahme l\xc3\xa4uft"},
    {37, "Encrypted", "Verschl\xc3\xbcsselt"},
    {38, "Moved to AutoDescramble", "Nach AutoDescramble verschoben"},
    {39, "Recovered recordings", "Wiederhergestellte Aufnahmen"},
    {40, "Time left", "Restzeit"},
    {41, "Version", "Version"},
};

std::string LanguageFile() {
  std::ostringstream out;
  out << "; Morvantide texts: <language>_<number>=text\r\n";
  for (const char *lang : {"en", "de"}) {
    for (const LangText &t : kTexts) {
      char key[16];
      snprintf(key, sizeof key, "%s_%3.3d", lang, t.number);
      out << key << "=" << (lang[0] == 'e' ? t.en : t.de) << "\r\n";
    }
  }
  return out.str();
}
static_assert(sizeof kTexts / sizeof kTexts[0] == kLangStrings, "every text in both languages");

// ---------------------------------------------------------------- recordings

// How a recording arrives on the demo disk.
enum Sidecars : unsigned {
  WITH_INF = 1,  // a header written as the receiver would have written it
  WITH_NAV = 2,  // a nav file built in advance, so that there is nothing to do
};

struct Recording {
  const char *cacheName;   // file in the cache folder
  const char *boxPath;     // below ROOT/mnt/hd/DataFiles
  const char *ffmpegArgs;  // everything between the inputs and the output
  unsigned sidecars;
  bool hd;                 // H.264 video (else MPEG-2)
  const char *service;     // header fields
  const char *event;
  const char *description;
  int minutes;             // recording length the header states
};

// ffmpeg's transport-stream writer puts the PMT on 0x1000, video on 0x100
// (also carrying the PCR) and audio on 0x101, service id 1.
constexpr word kPmtPid = 0x1000, kVideoPid = 0x100, kAudioPid = 0x101, kServiceId = 1;
constexpr byte kStreamMpeg2 = 0x02, kStreamH264 = 0x1B, kStreamMpegAudio = 0x03;

#define SD_VIDEO(src, secs)                                                                  \
  "-f lavfi -i " src "=size=720x576:rate=25:duration=" secs " -f lavfi -i sine=frequency=440:" \
  "duration=" secs " -c:v mpeg2video -b:v 3M -g 12 -bf 2 -c:a mp2 -b:a 128k"
#define HD_VIDEO(src, secs)                                                                 \
  "-f lavfi -i " src "=size=1280x720:rate=25:duration=" secs " -f lavfi -i sine=frequency=660:" \
  "duration=" secs " -c:v libx264 -preset veryfast -b:v 4M -g 25 -c:a mp2 -b:a 128k"
#define UNITS_192 " -mpegts_m2ts_mode 1"

// SD and HD, 188-byte packets and 192-byte units, with and without .nav, one
// without .inf (long enough for its header to be rebuilt from the stream).
const Recording kRecordings[] = {
    {"sd-188.ts", "Nature SD.rec", SD_VIDEO("testsrc2", "12"), WITH_INF, false, "Demo One",
     "Nature", "Animals of the north.", 12},
    {"hd-192.m2ts", "Concert HD.rec", HD_VIDEO("testsrc2", "12") UNITS_192, WITH_INF, true,
     "Demo HD", "Concert", "An evening of music.", 12},
    {"sd-192.m2ts", "News SD.rec", SD_VIDEO("smptebars", "8") UNITS_192, WITH_INF, false,
     "Demo One", "News", "The news of the day.", 8},
    {"sd-188-2.ts", "Series/Episode 1.rec", SD_VIDEO("smptebars", "6"), WITH_INF | WITH_NAV,
     false, "Demo Two", "Series", "Episode 1.", 6},
    {"hd-188.ts", "Series/Episode 2.rec", HD_VIDEO("testsrc", "20") " -muxrate 4M", 0, true, "", "", "", 20},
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

// The recording's header in the satellite TMS layout.
bool WriteInf(const Recording &r, const std::string &target) {
  static RecHeaderInfo info;
  memset(&info, 0, sizeof info);
  info.StartTime = TFTime(2026, 12, 20, 20, 15);
  info.DurationMin = (word)r.minutes;
  info.ServiceType = 0;  // TV
  info.ServiceID = kServiceId;
  info.PMTPID = kPmtPid;
  info.PCRPID = kVideoPid;
  info.VideoPID = kVideoPid;
  info.AudioPID = kAudioPid;
  info.VideoStreamType = r.hd ? kStreamH264 : kStreamMpeg2;
  info.AudioStreamType = kStreamMpegAudio;
  snprintf(info.ServiceName, sizeof info.ServiceName, "%s", r.service);
  info.EventDuration = (dword)r.minutes;
  info.EventID = 1000;
  info.EventStartTime = info.StartTime;
  info.EventEndTime = TFTime(2026, 12, 20, 20, 15 + r.minutes);
  snprintf(info.EventName, sizeof info.EventName, "%s", r.event);
  snprintf(info.EventDescription, sizeof info.EventDescription, "%s", r.description);
  std::vector<byte> buffer(RECHEADER_BUFFER_SIZE);
  if (!HDD_EncodeRECHeader(buffer.data(), &info, ST_TMSS)) return false;
  std::ofstream out(target + ".inf", std::ios::binary);
  out.write((const char *)buffer.data(), INF_SIZE);
  return (bool)out;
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

bool MakeRecording(const Recording &r, const std::string &cache, const std::string &data) {
  // The cache name carries a hash of the ffmpeg arguments, so that a changed
  // row makes a new file.
  char tag[32];
  snprintf(tag, sizeof tag, "%016zx-", std::hash<std::string>()(r.ffmpegArgs));
  std::string cached = cache + "/" + tag + r.cacheName;
  if (!Exists(cached)) {
    std::string tmp = cached + ".part";
    std::string cmd = std::string("ffmpeg -nostdin -y -loglevel error ") + r.ffmpegArgs +
                      " -f mpegts '" + tmp + "' && mv '" + tmp + "' '" + cached + "'";
    if (system(cmd.c_str()) != 0) {
      fprintf(stderr, "mkdemo: ffmpeg failed for %s\n", r.cacheName);
      return false;
    }
  }
  std::string target = data + "/" + r.boxPath;
  MakeDirs(Dirname(target));
  if (!CopyFile(cached, target, 0644)) return false;
  if ((r.sidecars & WITH_INF) && !WriteInf(r, target)) {
    fprintf(stderr, "mkdemo: cannot write the header of %s\n", r.boxPath);
    return false;
  }
  if ((r.sidecars & WITH_NAV) && !WriteNav(std::string("/mnt/hd/DataFiles/") + r.boxPath)) {
    fprintf(stderr, "mkdemo: cannot build the nav of %s\n", r.boxPath);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- settings and script

// StateDebug makes the log show every state of the run.
const char kSettings[] = "StateDebug=1\r\n";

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

  if (!WriteText(own + "/Morvantide.lng", LanguageFile()) ||
      !WriteText(own + "/Morvantide.ini", kSettings) || !WriteText(root + "/demo.script", kScript)) {
    fprintf(stderr, "mkdemo: cannot write the settings\n");
    return 1;
  }

  std::string busybox = FindBusybox();
  if (busybox.empty() || !CopyFile(busybox, hd + "/ProgramFiles/busybox", 0755)) {
    fprintf(stderr, "mkdemo: no busybox to copy\n");
    return 1;
  }

  std::string modellist = OwnFolder() + "/mkmodellist '" + settings + "/FirmwareTMS.dat'";
  if (system(modellist.c_str()) != 0) {
    fprintf(stderr, "mkdemo: mkmodellist failed\n");
    return 1;
  }

  // The nav job below runs on the demo root; what it logs there is not part
  // of the demo's own log.
  if (!SimSetBoxRoot(root.c_str())) {
    fprintf(stderr, "mkdemo: cannot use %s as box root\n", root.c_str());
    return 1;
  }
  for (const Recording &r : kRecordings)
    if (!MakeRecording(r, cache, data)) return 1;
  for (const SideFile &f : kSideFiles)
    if (!WriteText(data + "/" + f.boxPath, f.content)) return 1;
  unlink((own + "/Morvantide.log").c_str());
  unlink((root + "/dev/pts/0").c_str());

  printf("demo box root: %s\n", root.c_str());
  return 0;
}
