// boxsim's command line: the options as given, each checked as it is read,
// and the help text. A bad option ends boxsim with exit status 2 and a line
// that names it.
#pragma once

#include <string>
#include <vector>

#include "platform/tap.h"

constexpr int EXIT_DONE = 0;     // TAP_Exit, unloaded by TAP_Main, or script quit
constexpr int EXIT_STOPPED = 1;  // safety stop or interrupted: the plug-in is still resident
constexpr int EXIT_USAGE = 2;    // bad option, bad script, plug-in not loadable

struct TimerOption {
  int year, month, day, hour, minute, duration;
  std::string name;
};

struct RecordingOption {
  std::string path;
  int hour = -1, minute = 0, duration = 120;  // hour -1: the start time
};

struct Options {
  std::string root, disk, plugin, script, report;
  bool busybox = false, console = false, log = false, startedByTap = false;
  double speed = 1.0;
  bool clockSet = false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double uptime = 0;
  bool tzSet = false, dstSet = false, dst = false;
  int tz = 0;
  double maxSeconds = 0;
  dword sysid = 0, version = 0;
  bool sysidSet = false, versionSet = false;
  int language = 0;
  bool languageSet = false;
  dword mainState = STATE_Normal, subState = SUBSTATE_Normal;
  std::string playing;
  int playMode = 2;
  std::vector<RecordingOption> recordings;
  std::vector<TimerOption> timers;
  bool paddingSet = false;
  std::vector<TimerOption> autoDecrypt;  // at most one
  int prePad = 0, postPad = 0;
  std::vector<std::string> faults;
};

// The options of argv; --help prints the help text and exits with status 0.
Options ParseOptions(int argc, char **argv);

// Says "boxsim: MSG" on stderr and exits with EXIT_USAGE, after ending what
// boxsim has started (main.cpp).
[[noreturn]] void BoxsimFail(const std::string &msg);
