// The end of a boxsim run: what the plug-in left in the firmware and what
// the run delivered to it, as a summary on stdout and, with --report, as JSON.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/tap.h"

// Events the run delivered, in order.
struct KeyRecord {
  double time;
  dword code, result;
  bool nested;
};
struct TapcomRecord {
  double time;
  dword service, to, version, status, returned;
  bool nested;
};
struct StopRecord {
  double time;
  dword param, result;
};

// What the run recorded while the plug-in ran.
struct RunRecord {
  dword tapId = 0;
  bool tapIdKnown = false;
  int mainResult = -1;
  bool mainReturned = false;
  unsigned long idleEvents = 0;
  std::vector<KeyRecord> keys;
  std::vector<TapcomRecord> tapcoms;
  std::vector<StopRecord> stops;
  std::vector<std::string> screenshots;
};

// Where the run took place and where its report goes (empty: no JSON).
struct ReportSetup {
  std::string plugin, root, path;
  uint64_t pluginLogStart;  // the plug-in's log before the run: repairs are counted from here
  unsigned long consoleMessages;
};

// How the run ended ("exit", "unloaded", "quit", "max-seconds",
// "interrupted") and the exit status, with everything the firmware holds now.
void WriteReport(const std::string &end, int status, const RunRecord &run, const ReportSetup &setup);

// The simulated clock in seconds, as the script's times count them.
double SimSeconds();

// "YYYY-MM-DD HH:MM" of a TF time; empty for 0.
std::string TfText(dword tf);
