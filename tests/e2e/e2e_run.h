// One end-to-end run: a fresh box root with the real busybox, a language file
// and optional settings, the built plug-in started in boxsim with a script,
// and what the run left behind (exit status, log, console, report, screenshots).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "osd/LangText.h"
#include "tests/support/boxhost.h"

// The report boxsim writes with --report, flattened: nested keys joined with
// ".", array elements by index ("keys.passed.0"); strings without quotes,
// numbers and booleans as written.
typedef std::map<std::string, std::string> FlatJson;
// Parses a JSON text; false for malformed input.
bool ParseFlatJson(const std::string &text, FlatJson *out);

// An 8-bit RGB screenshot read back from its PNG.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // 0xRRGGBB at x, y; 0xFF000000 outside the picture.
  unsigned Pixel(int x, int y) const;
};
// Reads a PNG file; false when it cannot be read.
bool ReadScreenshot(const std::string &hostPath, Screenshot *out);

// A .inf as the receiver writes it for the test support's ffmpeg streams
// (video 0x100, audio 0x101, PMT 0x1000), satellite layout, event "Film".
std::string FfmpegStreamHeader();

class E2eRun : public ::testing::Test {
 protected:
  void SetUp() override;

  // Box files before the run.
  void PutLanguageFile();
  void PutBusybox();
  void PutSettings(const std::string &ini);
  void PutFile(const std::string &boxPath, const std::string &data);

  // Runs boxsim on the box root with the given script and extra options;
  // returns its exit status (-1 when it could not be started). The local
  // clock starts at kClock unless the options set one.
  int Run(const std::string &script, const std::vector<std::string> &options = {});
  // Called by Run after it has cleared the last run's log, console and
  // screenshots, just before boxsim starts: files planted here (a link in the
  // log's place, say) meet the plug-in as they are.
  virtual void BeforeBoxsimStarts() {}

  // After the run.
  std::vector<std::string> LogLines() const;       // texts without their time stamps
  std::vector<std::string> LogStamps() const;      // the time stamps alone
  std::string Console() const;  // what was echoed to the network console, a line per message
  std::string Report(const std::string &key) const;  // "" when absent
  bool HasReport(const std::string &key) const;
  std::vector<std::string> ReportList(const std::string &key) const;
  // Codes of the keys the plug-in consumed (true) or handed back (false).
  std::vector<long long> Keys(bool consumed) const;
  // Device events the plug-in sent to the firmware, as event and parameter.
  std::vector<std::pair<long long, long long>> DeviceEvents() const;
  // A screenshot the script took; it is also kept as an artefact in the build
  // folder (e2e-artefacts/<test name>/).
  Screenshot Shot(const std::string &name);

  // Every line of want appears in the log in this order (others may lie between).
  void ExpectLogInOrder(const std::vector<std::string> &want) const;

  BoxRoot box;
  // Run expects boxsim's report; a run that kills boxsim outright has none.
  bool expectReport = true;
  FlatJson report;
  std::string runOutput;  // boxsim's stdout and stderr

  static const char kClock[];  // "2026-12-22 10:00"
};

// Texts of the test language file by number (English).
extern const char *const kE2eTexts[LANG_TEXT_COUNT];

// ---------------------------------------------------------------- report keys
// Names of the fields in boxsim's report.
extern const char kRepTapExit[];   // true when the plug-in called TAP_Exit
extern const char kRepTapMain[];   // TAP_Main's result
extern const char kRepShutdown[];  // true when a shutdown device event was sent
extern const char kRepTapcom[];    // the message records the script sent, in order

// A number written in decimal or as "0x..." hex; -1 when it is neither.
long long ReportNumber(const std::string &text);
