// Box roots, boxsim runs and what they leave behind, for the end-to-end tests.
#include "tests/e2e/e2e_run.h"

#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"

// Passed as --clock by Run when the caller gives no clock of its own, so that the simulated time
// starts at the same minute in each such run.
const char E2eRun::kClock[] = "2026-12-22 10:00";

const char kRepTapExit[] = "tap_exit_called";
const char kRepTapMain[] = "main_result";
const char kRepShutdown[] = "shutdown_requested";
const char kRepTapcom[] = "tapcom";

// These are paths as the box sees them. box.WriteFile and box.ReadFile take them as they are; code
// that needs the file on the host, such as unlink in Run, goes through box.Host first.
static const char kLngPath[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.lng";
static const char kIniPath[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.ini";
static const char kLogPath[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log";

// Only the numbers with a role on screen carry a text; the others stay empty,
// as a language file may leave them.
const char *const kE2eTexts[LANG_TEXT_COUNT] = {
    "", "", "off", "on", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "File %d of %d", "Nothing to do", "Decrypting soon", "Now %s", "Switching off",
    "All done", "Switch off when done", "Stop after this file", "Stop now", "Files to do",
    "", "", "", "", "", "", "", "", "",
};

// ---------------------------------------------------------------- JSON

namespace {

// A recursive-descent reader that flattens JSON into dotted paths: {"keys":[{"code":5}]} becomes
// keys.count = 1 and keys.0.code = 5. The methods share the cursor i, and each leaves it just past
// what it has read. The text is held by reference and must outlive the reader.
struct JsonReader {
  const std::string &s;
  size_t i = 0;
  FlatJson *out;

  void Blank() {
    while (i < s.size() && strchr(" \t\r\n", s[i])) i++;
  }
  // The cursor must stand on the opening quote. Returns false if there is none, or if the text
  // ends before the closing one.
  bool String(std::string *v) {
    if (i >= s.size() || s[i] != '"') return false;
    i++;
    v->clear();
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c == '\\' && i < s.size()) {
        char e = s[i++];
        if (e == 'n') c = '\n';
        else if (e == 't') c = '\t';
        else if (e == 'r') c = '\r';
        else if (e == 'u' && i + 4 <= s.size()) {
          c = (char)strtol(s.substr(i, 4).c_str(), nullptr, 16);
          i += 4;
        } else c = e;
      }
      v->push_back(c);
    }
    if (i >= s.size()) return false;
    i++;
    return true;
  }
  // Reads one value of any kind and stores its leaves under path. On false, the entries stored so
  // far stay in the map.
  bool Value(const std::string &path) {
    Blank();
    if (i >= s.size()) return false;
    if (s[i] == '{') {
      i++;
      Blank();
      // The loop below insists on a key, so an empty object has to be taken here. It leaves no
      // entry in the map.
      if (i < s.size() && s[i] == '}') return ++i, true;
      for (;;) {
        Blank();
        std::string key;
        if (!String(&key)) return false;
        Blank();
        if (i >= s.size() || s[i] != ':') return false;
        i++;
        // The top-level path is empty, so its members get their bare name, without a leading dot.
        if (!Value(path.empty() ? key : path + "." + key)) return false;
        Blank();
        if (i < s.size() && s[i] == ',') { i++; continue; }
        if (i < s.size() && s[i] == '}') return ++i, true;
        return false;
      }
    }
    // Elements are stored under their index from 0, and path.count is rewritten after each one. It
    // is set to 0 first, so an empty array can still be told from a missing one.
    if (s[i] == '[') {
      i++;
      Blank();
      (*out)[path + ".count"] = "0";
      if (i < s.size() && s[i] == ']') return ++i, true;
      for (int n = 0;; n++) {
        if (!Value(path + "." + std::to_string(n))) return false;
        (*out)[path + ".count"] = std::to_string(n + 1);
        Blank();
        if (i < s.size() && s[i] == ',') { i++; continue; }
        if (i < s.size() && s[i] == ']') return ++i, true;
        return false;
      }
    }
    // Scalars are kept as text. A bare word runs up to a comma, closing bracket or blank and is
    // stored as spelled, so true and "true" look the same to the readers of the map.
    std::string v;
    if (s[i] == '"') {
      if (!String(&v)) return false;
    } else {
      while (i < s.size() && !strchr(",}] \t\r\n", s[i])) v.push_back(s[i++]);
      if (v.empty()) return false;
    }
    (*out)[path] = v;
    return true;
  }
};

std::string ReadAll(const std::string &hostPath) { return ReadHostFile(hostPath); }

// Returns the first path that this user may execute, or an empty string if there is none.
std::string FindBusybox() {
  for (const char *p : {"/bin/busybox", "/usr/bin/busybox", "/usr/local/bin/busybox"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

}  // namespace

bool ParseFlatJson(const std::string &text, FlatJson *out) {
  out->clear();
  JsonReader r{text, 0, out};
  if (!r.Value("")) return false;
  r.Blank();
  // Only blanks may follow the top-level value; anything else makes the whole text count as
  // malformed.
  return r.i == text.size();
}

// Returns -1 for empty text or trailing characters, so a missing report entry reads as -1. Base 0
// lets the prefix decide: "0x10" gives 16.
long long ReportNumber(const std::string &text) {
  if (text.empty()) return -1;
  char *end = nullptr;
  long long v = strtoll(text.c_str(), &end, 0);
  return (end && *end == '\0') ? v : -1;
}

// ---------------------------------------------------------------- PNG

unsigned Screenshot::Pixel(int x, int y) const {
  // Pixels inside the picture have a zero top byte, so this value cannot be mistaken for one of
  // them.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000u;
  // Rows are packed without padding, three bytes a pixel: with a width of 720, pixel (2, 1) starts
  // at (720 + 2) * 3 = 2166.
  size_t at = ((size_t)y * (size_t)width + (size_t)x) * 3;
  return (unsigned)rgb[at] << 16 | (unsigned)rgb[at + 1] << 8 | rgb[at + 2];
}

bool ReadScreenshot(const std::string &hostPath, Screenshot *out) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, hostPath.c_str())) return false;
  // Must be set between the two read calls: libpng converts whatever the file holds to this
  // format, and PNG_IMAGE_SIZE depends on it. The zero row stride passed below asks for the
  // tightly packed rows that Pixel counts on.
  image.format = PNG_FORMAT_RGB;
  out->width = (int)image.width;
  out->height = (int)image.height;
  out->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- runs

void E2eRun::SetUp() {
  // Checks what each run depends on up front, so a missing program shows up under its own path and
  // not as a failed run.
  ASSERT_FALSE(box.root().empty());
  struct stat st;
  ASSERT_EQ(stat(BOXSIM_PATH, &st), 0) << BOXSIM_PATH;
  ASSERT_EQ(stat(MORVANTIDE_TAP_PATH, &st), 0) << MORVANTIDE_TAP_PATH;
}

void E2eRun::PutLanguageFile() {
  std::string text;
  for (int i = 0; i < LANG_TEXT_COUNT; i++) {
    char key[16];
    // The index is padded to three digits, so text 2 becomes "en_002=off". The texts are appended,
    // not used as formats, so their %d and %s reach the file unchanged.
    snprintf(key, sizeof key, "en_%3.3d=", i);
    text += std::string(key) + kE2eTexts[i] + "\r\n";
  }
  PutFile(kLngPath, text);
}

void E2eRun::PutBusybox() {
  std::string busybox = FindBusybox();
  ASSERT_FALSE(busybox.empty()) << "busybox is needed for the end-to-end runs";
  PutFile("/mnt/hd/ProgramFiles/busybox", ReadAll(busybox));
  // As copied onto a box: not yet executable; the plug-in makes it so.
  chmod(box.Host("/mnt/hd/ProgramFiles/busybox").c_str(), 0644);
}

void E2eRun::PutSettings(const std::string &ini) { PutFile(kIniPath, ini); }

void E2eRun::PutFile(const std::string &boxPath, const std::string &data) {
  // A failed assertion returns from this helper only; the calling code carries on with the test
  // marked as failed.
  ASSERT_TRUE(box.WriteFile(boxPath, data)) << boxPath;
}

namespace {
// Under a sanitizer the plug-in's worker threads run several times slower
// while the firmware's idle rounds, a tick each, keep their pace, so the same
// work spans more simulated seconds. The limit only guards against a plug-in
// that never ends; a run that must hit it still does.
#if defined(__SANITIZE_THREAD__)
constexpr double kLimitScale = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr double kLimitScale = 3;
#else
constexpr double kLimitScale = 1;
#endif

// With a scale of 3, "60" becomes "180".
std::string ScaledLimit(const std::string &seconds) {
  char out[32];
  snprintf(out, sizeof out, "%g", atof(seconds.c_str()) * kLimitScale);
  return out;
}
}  // namespace

// Runs boxsim once to its end and fills report and runOutput for the accessors below. Returns the
// exit code, 128 plus the signal number if a signal ended it (137 for signal 9), or -1 if it could
// not be started or waited for.
int E2eRun::Run(const std::string &script, const std::vector<std::string> &options) {
  const std::string scriptPath = box.root() + "/test.script";
  const std::string reportPath = box.root() + "/report.json";
  const std::string outPath = box.root() + "/boxsim.out";
  {
    // The inner block closes the stream, so the script is fully written before boxsim opens it.
    std::ofstream out(scriptPath);
    out << script;
  }
  // Each run starts with an empty log, console and screenshot folder.
  unlink(reportPath.c_str());
  unlink(box.Host(kLogPath).c_str());
  unlink(box.Host("/console.log").c_str());
  RemoveTree(box.root() + "/screenshots");
  report.clear();
  // Comes after the clean-up, so files that this hook puts in place are still there when boxsim
  // starts.
  BeforeBoxsimStarts();

  std::vector<std::string> args = {BOXSIM_PATH, "--root", box.root(), "--script", scriptPath,
                                   "--report", reportPath};
  // Defaults are added only for options the caller left out, so none of them is passed twice.
  auto given = [&](const char *name) {
    for (const std::string &o : options)
      if (o == name) return true;
    return false;
  };
  // Speed 0: one tick per idle event, so that the script's times fall on the
  // same steps in every run; the limit stops a plug-in that never ends.
  if (!given("--speed")) args.insert(args.end(), {"--speed", "0"});
  if (!given("--clock")) args.insert(args.end(), {"--clock", kClock});
  if (!given("--uptime")) args.insert(args.end(), {"--uptime", "600"});
  if (!given("--max-seconds")) args.insert(args.end(), {"--max-seconds", "60"});
  args.insert(args.end(), options.begin(), options.end());
  // Done after both lists are joined, so the default limit and one given by the caller are scaled
  // alike.
  for (size_t i = 1; i < args.size(); i++)
    if (args[i - 1] == "--max-seconds") args[i] = ScaledLimit(args[i]);
  args.push_back(MORVANTIDE_TAP_PATH);

  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The child sends both output streams to one file, which the parent reads back into runOutput
    // and shows when a check fails.
    int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    std::vector<char *> argv;
    // execv wants writable, null-terminated pointers. They point into args, which must not change
    // between here and the call.
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers inherited from
    // the test process, which would otherwise run or be flushed twice.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  runOutput = ReadAll(outPath);
  std::string json = ReadAll(reportPath);
  // Without an expected report the map keeps the empty state set above, so lookups give empty
  // strings and not values from an earlier run.
  if (expectReport) {
    EXPECT_TRUE(ParseFlatJson(json, &report)) << "report: " << json << "\n" << runOutput;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> E2eRun::LogLines() const {
  std::vector<std::string> lines;
  std::string text = box.ReadFile(kLogPath);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "log line without CR LF";
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // Drops the 19-character stamp and the separator after it, so tests can compare the bare
    // message. Shorter lines are kept whole.
    lines.push_back(line.size() >= 20 ? line.substr(20) : line);
    pos = end + 2;
  }
  return lines;
}

std::vector<std::string> E2eRun::LogStamps() const {
  std::vector<std::string> stamps;
  std::string text = box.ReadFile(kLogPath);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    // The counterpart to LogLines: one entry per line in the same order, cut to the stamp. The
    // minimum keeps a short line from reaching into the next one.
    stamps.push_back(text.substr(pos, std::min<size_t>(19, end - pos)));
    pos = end + 2;
  }
  return stamps;
}

// boxsim drains the console device into R/console.log.
std::string E2eRun::Console() const { return box.ReadFile("/console.log"); }

// A missing key and an empty value both give an empty string; HasReport tells them apart.
std::string E2eRun::Report(const std::string &key) const {
  auto it = report.find(key);
  return it == report.end() ? "" : it->second;
}

bool E2eRun::HasReport(const std::string &key) const {
  if (report.count(key)) return true;
  // An object or array under that name.
  auto it = report.lower_bound(key + ".");
  // Keys are sorted, so the first one not below "key." is a child if there is any. The dot keeps
  // "keys" from matching a name such as "keyset".
  return it != report.end() && it->first.compare(0, key.size() + 1, key + ".") == 0;
}

std::vector<std::string> E2eRun::ReportList(const std::string &key) const {
  std::vector<std::string> items;
  // A missing list has no count, which reads as -1, so the loop does not run and the result is
  // empty.
  long long n = ReportNumber(Report(key + ".count"));
  for (long long i = 0; i < n; i++) items.push_back(Report(key + "." + std::to_string(i)));
  return items;
}

std::vector<long long> E2eRun::Keys(bool consumed) const {
  std::vector<long long> codes;
  long long n = ReportNumber(Report("keys.count"));
  for (long long i = 0; i < n; i++) {
    std::string at = "keys." + std::to_string(i);
    // Anything but "true", including a missing entry, counts as not consumed.
    if ((Report(at + ".consumed") == "true") == consumed) codes.push_back(ReportNumber(Report(at + ".code")));
  }
  return codes;
}

std::vector<std::pair<long long, long long>> E2eRun::DeviceEvents() const {
  std::vector<std::pair<long long, long long>> events;
  long long n = ReportNumber(Report("device_events.count"));
  for (long long i = 0; i < n; i++) {
    std::string at = "device_events." + std::to_string(i);
    events.push_back({ReportNumber(Report(at + ".event")), ReportNumber(Report(at + ".param"))});
  }
  return events;
}

// Must be called from within a running test, whose name forms the folder for the kept copy. The
// copy is attempted even if decoding failed, and a later shot of the same name in that test
// replaces it.
Screenshot E2eRun::Shot(const std::string &name) {
  Screenshot shot;
  const std::string from = box.root() + "/screenshots/" + name;
  EXPECT_TRUE(ReadScreenshot(from, &shot)) << from << "\n" << runOutput;
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = std::string(MORVANTIDE_BUILD_DIR) + "/e2e-artefacts/" +
                    info->test_suite_name() + "." + info->name();
  std::string cmd = "mkdir -p '" + dir + "' && cp '" + from + "' '" + dir + "/'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not keep " << name;
  return shot;
}

// Other lines may stand between the wanted ones: a log of A, B, C satisfies A, C but not C, A.
// Stepping past each match means that a line wanted twice must be logged twice.
void E2eRun::ExpectLogInOrder(const std::vector<std::string> &want) const {
  std::vector<std::string> log = LogLines();
  size_t at = 0;
  for (const std::string &line : want) {
    while (at < log.size() && log[at] != line) at++;
    if (at == log.size()) {
      std::string all;
      for (const std::string &l : log) all += "  " + l + "\n";
      ADD_FAILURE() << "\"" << line << "\" missing or out of order in the log:\n" << all;
      return;
    }
    at++;
  }
}

std::string FfmpegStreamHeader() {
  static RecHeaderInfo info;
  // The structure is static and keeps its values between calls, so it is cleared each time.
  memset(&info, 0, sizeof info);
  // The day number fills the upper 16 bits, hour and minute the two lower bytes. Without the cast
  // the shift would overflow a signed int.
  info.StartTime = (dword)61394 << 16 | 20 << 8 | 15;
  info.DurationMin = 1;
  info.ServiceID = 1;
  info.PMTPID = 0x1000;
  info.PCRPID = 0x100;
  info.VideoPID = 0x100;
  info.AudioPID = 0x101;
  info.VideoStreamType = 0x02;
  info.AudioStreamType = 0x03;
  snprintf(info.ServiceName, sizeof info.ServiceName, "%s", "Test TV");
  snprintf(info.EventName, sizeof info.EventName, "%s", "Film");
  std::vector<byte> buffer(RECHEADER_BUFFER_SIZE);
  EXPECT_EQ(1, HDD_EncodeRECHeader(buffer.data(), &info, ST_TMSS));
  // The encoder fills the larger buffer, of which only the first INF_SIZE bytes are returned. The
  // explicit length keeps zero bytes from ending the string early.
  return std::string((const char *)buffer.data(), INF_SIZE);
}
