// mkdemo: makes a demo box root for the simulated receiver: the settings
// folder with a language file and a few settings, the PC's busybox as the
// box's busybox, a model list, a few recordings made with ffmpeg (cached), and
// the script that the demo run plays.
//
//   mkdemo ROOT [--cache DIR]
//
// ROOT must not exist yet or be empty. The ffmpeg outputs are kept in DIR
// (default: ROOT's parent folder/demo-cache) and copied from there next time.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The texts on screen and the one log format, English and German. Numbers
// without a role in this program are kept free with a marker text, so that
// every number of the 42 is present in both languages.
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
};
constexpr int kLangStrings = 42;

std::string LanguageFile() {
  std::ostringstream out;
  out << "; Morvantide texts: <language>_<number>=text\r\n";
  for (const char *lang : {"en", "de"}) {
    for (int i = 0; i < kLangStrings; i++) {
      const LangText *t = nullptr;
      for (const LangText &x : kTexts)
        if (x.number == i) t = &x;
      char key[16];
      snprintf(key, sizeof key, "%s_%3.3d", lang, i);
      out << key << "=";
      if (t)
        out << (lang[0] == 'e' ? t->en : t->de);
      else
        out << (lang[0] == 'e' ? "(free)" : "(frei)");
      out << "\r\n";
    }
  }
  return out.str();
}

// ---------------------------------------------------------------- recordings

struct Recording {
  const char *cacheName;  // file in the cache folder
  const char *boxPath;    // below ROOT/mnt/hd/DataFiles
  const char *ffmpegArgs; // everything between the inputs and the output
};

// Short test-pattern recordings: MPEG-2 SD in 188-byte packets, H.264 HD in
// 192-byte units, and a second SD recording in a subfolder.
const Recording kRecordings[] = {
    {"demo-sd.ts", "Nature SD.rec",
     "-f lavfi -i testsrc2=size=720x576:rate=25:duration=8 "
     "-f lavfi -i sine=frequency=440:duration=8 "
     "-c:v mpeg2video -b:v 3M -g 12 -bf 2 -c:a mp2 -b:a 128k -f mpegts"},
    {"demo-hd.m2ts", "Concert HD.rec",
     "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=8 "
     "-f lavfi -i sine=frequency=660:duration=8 "
     "-c:v libx264 -preset veryfast -b:v 4M -g 25 -c:a mp2 -b:a 128k "
     "-f mpegts -mpegts_m2ts_mode 1"},
    {"demo-sd2.ts", "Series/Episode 1.rec",
     "-f lavfi -i smptebars=size=720x576:rate=25:duration=5 "
     "-f lavfi -i sine=frequency=880:duration=5 "
     "-c:v mpeg2video -b:v 2M -g 12 -bf 2 -c:a mp2 -b:a 128k -f mpegts"},
};

bool MakeRecording(const Recording &r, const std::string &cache, const std::string &data) {
  std::string cached = cache + "/" + r.cacheName;
  if (!Exists(cached)) {
    std::string tmp = cached + ".part";
    std::string cmd = std::string("ffmpeg -nostdin -y -loglevel error ") + r.ffmpegArgs + " '" +
                      tmp + "' && mv '" + tmp + "' '" + cached + "'";
    if (system(cmd.c_str()) != 0) {
      fprintf(stderr, "mkdemo: ffmpeg failed for %s\n", r.cacheName);
      return false;
    }
  }
  std::string target = data + "/" + r.boxPath;
  MakeDirs(Dirname(target));
  return CopyFile(cached, target, 0644);
}

// ---------------------------------------------------------------- settings and script

// StateDebug makes the log show every state of the run.
const char kSettings[] = "StateDebug=1\r\n";

// Simulated seconds: open the window, show the quick menu, close it again.
const char kScript[] =
    "# Morvantide demo: the progress window and its quick menu\n"
    "0.5 key 0x10017\n"
    "1.0 screenshot progress.png\n"
    "1.5 key 0x1001C\n"
    "2.5 screenshot quickmenu.png\n"
    "3.0 key 0x10017\n";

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

  for (const Recording &r : kRecordings)
    if (!MakeRecording(r, cache, data)) return 1;

  printf("demo box root: %s\n", root.c_str());
  return 0;
}
