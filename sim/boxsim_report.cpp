// The end-of-run report of boxsim: the summary lines and the JSON record.
#include "sim/boxsim_report.h"

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>

#include "sim/fw_host.h"
#include "sim/host.h"
#include "sim/runlog.h"
#include "sim/sim_internal.h"

namespace {

// Gathers what a finished run left behind and writes it twice: as a short summary on stdout and,
// if a path was given, as one JSON object in a file. WriteReport takes the recorded keys, stops,
// messages and screenshots from the run record, but asks the simulator itself for timers, the
// auto-decrypt block, device events and counters. It must therefore be called while that state
// still stands. The small helpers turn raw words and bytes into text, and both outputs share them,
// so a time or a timer name reads the same in each.
constexpr word DEVEVT_SHUTDOWN = 0xEF00;

std::string Hex(dword v) {
  char b[16];
  snprintf(b, sizeof b, "0x%X", v);
  return b;
}

std::string Json(const std::string &s) {
  std::string out = "\"";
  for (unsigned char ch : s) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20) {
          char b[8];
          snprintf(b, sizeof b, "\\u%04x", ch);
          out += b;
        } else {
          out += (char)ch;
        }
    }
  }
  return out + "\"";
}

std::string Num(double v) {
  char b[32];
  snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// Puts the number together byte by byte, low byte first, so neither the PC's byte order nor the
// alignment of p matters: 0x5A 0x00 gives 90.
word GetLE16(const byte *p) { return (word)(p[0] | p[1] << 8); }

// The name field may be filled to its last byte without a terminator, so strnlen bounds the read
// to the field.
std::string TimerName(const TYPE_TimerInfo &t) {
  const char *n = (const char *)t.bytes + TIMER_FILENAME;
  return std::string(n, strnlen(n, TIMER_FILENAME_SIZE));
}

}  // namespace

// A tick is a hundredth of a second: 250 ticks are 2.5 seconds.
double SimSeconds() { return TAP_GetTick() / 100.0; }

// Formats a packed time: the day number in the upper 16 bits, then a byte for the hour and a byte
// for the minute. Low bits of 0x140F read as 20:15. Zero stands for no time and gives an empty
// string.
std::string TfText(dword tf) {
  if (tf == 0) return "";
  word y;
  byte m, d, wd;
  TAP_ExtractMjd((word)(tf >> 16), &y, &m, &d, &wd);
  char b[32];
  snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u", y, m, d, (tf >> 8) & 0xFF, tf & 0xFF);
  return b;
}

void WriteReport(const std::string &end, int status, const RunRecord &run, const ReportSetup &setup) {
  const std::vector<KeyRecord> &keys = run.keys;
  const std::vector<TapcomRecord> &tapcoms = run.tapcoms;
  const std::vector<StopRecord> &stops = run.stops;
  const std::vector<std::string> &screenshots = run.screenshots;
  const std::string &root = setup.root;
  bool exited = SimExitCalled();
  std::vector<TYPE_TimerInfo> timers = SimTimers();
  const byte *ad = SimFwAutoDecBlock();
  dword adStart = GetWordAt(ad, FW_AUTODEC_START), adEnd = GetWordAt(ad, FW_AUTODEC_END);
  dword adControl = GetWordAt(ad, FW_AUTODEC_CONTROL), adAuto = GetWordAt(ad, FW_AUTODEC_AUTOMODE);
  // The control word packs several values: the file count in bits 25 to 30, the delete flag in bit
  // 23 and the minutes in the low 16 bits. 0x0480005A means 2 files, delete the originals, 90
  // minutes.
  unsigned adCount = (adControl >> 25) & 0x3F;
  std::vector<std::string> adFiles;
  // The 6-bit count can say up to 63, so the second limit keeps the loop inside the name table.
  // The report prints adCount as found, which may then be more than the names listed.
  for (unsigned i = 0; i < adCount && i < FW_AUTODEC_NAME_COUNT; i++) {
    const char *n = (const char *)ad + FW_AUTODEC_NAMES + i * FW_AUTODEC_NAME_SIZE;
    adFiles.push_back(std::string(n, strnlen(n, FW_AUTODEC_NAME_SIZE)));
  }
  // One word that is not zero is enough, so a block filled in only partly still shows up as a
  // plan.
  bool adPlanned = adStart || adEnd || adControl || adAuto;
  auto devEvents = SimFwDeviceEvents();
  bool shutdown = false;
  for (auto &e : devEvents) shutdown = shutdown || e.first == DEVEVT_SHUTDOWN;

  // ---- summary on stdout
  printf("boxsim: %s after %s simulated seconds (%lu idle events)\n",
         end == "exit"       ? "the plug-in called TAP_Exit"
         : end == "unloaded" ? "TAP_Main returned 0: plug-in unloaded"
         : end == "quit"     ? "script quit; plug-in still resident"
         : end == "max-seconds" ? "safety stop (--max-seconds); plug-in still resident"
                               : "interrupted; plug-in still resident",
         Num(SimSeconds()).c_str(), run.idleEvents);
  printf("boxsim: TAP_Main returned %d, TAP_Exit %s\n", run.mainResult, exited ? "called" : "not called");
  printf("boxsim: timers left: %zu\n", timers.size());
  for (auto &t : timers)
    printf("boxsim:   %s, %u minutes, \"%s\"\n", TfText(GetWordAt(t.bytes, TIMER_START)).c_str(),
           GetLE16(t.bytes + TIMER_DURATION), TimerName(t).c_str());
  if (adPlanned) {
    printf("boxsim: auto-decrypt plan: %s to %s, %u minutes, %s, %s originals, %u file(s)\n",
           TfText(adStart).c_str(), TfText(adEnd).c_str(), adControl & 0xFFFF, adAuto ? "automatic" : "listed",
           (adControl >> 23) & 1 ? "delete" : "keep", adCount);
  } else {
    printf("boxsim: auto-decrypt plan: none\n");
  }
  printf("boxsim: shutdown requested: %s\n", shutdown ? "yes" : "no");
  unsigned consumed = 0;
  // A result of 0 means that the plug-in kept the key; any other value means it was passed on.
  for (auto &k : keys) consumed += k.result == 0;
  printf("boxsim: keys: %zu delivered, %u consumed, %zu passed on\n", keys.size(), consumed, keys.size() - consumed);
  printf("boxsim: box root: %s (console: %s/console.log)\n", root.c_str(), root.c_str());
  // Into a pipe or file stdout is buffered; flushing puts the summary out before the work on the
  // JSON file and its possible message on stderr.
  fflush(stdout);

  if (setup.path.empty()) return;
  // The whole text is collected in memory first, so the report file is not touched until every
  // value has been fetched.
  std::ostringstream j;
  j << "{\n";
  j << "  \"plugin\": " << Json(setup.plugin) << ",\n";
  j << "  \"root\": " << Json(root) << ",\n";
  j << "  \"end\": " << Json(end) << ",\n";
  // null marks an unknown id, which a number could not tell from a real one. Both branches must be
  // std::string for the conditional to compile.
  j << "  \"tap_id\": " << (run.tapIdKnown ? std::to_string(run.tapId) : std::string("null")) << ",\n";
  j << "  \"exit_status\": " << status << ",\n";
  j << "  \"tap_exit_called\": " << (exited ? "true" : "false") << ",\n";
  j << "  \"main_result\": " << run.mainResult << ",\n";
  // A result of 0 counts only if TAP_Main did return.
  j << "  \"unloaded\": " << (run.mainReturned && run.mainResult == 0 ? "true" : "false") << ",\n";
  j << "  \"simulated_seconds\": " << Num(SimSeconds()) << ",\n";
  j << "  \"ticks\": " << TAP_GetTick() << ",\n";
  j << "  \"idle_events\": " << run.idleEvents << ",\n";
  j << "  \"max_event_nesting\": " << SimMaxEventDepth() << ",\n";
  j << "  \"timers\": [";
  for (size_t i = 0; i < timers.size(); i++) {
    const TYPE_TimerInfo &t = timers[i];
    dword start = GetWordAt(t.bytes, TIMER_START);
    // The separator goes before each entry but the first, since JSON allows no comma after the
    // last one. The byte fields are cast to int because a stream would print them as characters.
    j << (i ? ",\n" : "\n") << "    {\"start\": " << Json(TfText(start)) << ", \"start_tf\": " << start
      << ", \"duration\": " << GetLE16(t.bytes + TIMER_DURATION) << ", \"tuner\": " << (int)t.bytes[TIMER_TUNER]
      << ", \"record\": " << (int)t.bytes[TIMER_ISREC] << ", \"file\": " << Json(TimerName(t)) << "}";
  }
  j << (timers.empty() ? "],\n" : "\n  ],\n");
  j << "  \"autodecrypt\": {\"planned\": " << (adPlanned ? "true" : "false") << ", \"start\": " << Json(TfText(adStart))
    << ", \"start_tf\": " << adStart << ", \"end\": " << Json(TfText(adEnd)) << ", \"end_tf\": " << adEnd
    << ", \"duration\": " << (adControl & 0xFFFF) << ", \"control\": " << adControl
    << ", \"delete_original\": " << ((adControl >> 23) & 1 ? "true" : "false") << ", \"automode\": " << adAuto
    << ", \"file_count\": " << adCount << ", \"files\": [";
  for (size_t i = 0; i < adFiles.size(); i++) j << (i ? ", " : "") << Json(adFiles[i]);
  j << "]},\n";
  j << "  \"shutdown_requested\": " << (shutdown ? "true" : "false") << ",\n";
  j << "  \"device_events\": [";
  for (size_t i = 0; i < devEvents.size(); i++)
    j << (i ? ", " : "") << "{\"event\": " << devEvents[i].first << ", \"param\": " << devEvents[i].second << "}";
  j << "],\n";
  j << "  \"timer_list_updates\": " << SimFwOptimizeListCalls() << ",\n";
  j << "  \"keys\": [";
  for (size_t i = 0; i < keys.size(); i++) {
    const KeyRecord &k = keys[i];
    j << (i ? ",\n" : "\n") << "    {\"time\": " << Num(k.time) << ", \"code\": " << k.code << ", \"code_hex\": "
      << Json(Hex(k.code)) << ", \"result\": " << k.result << ", \"consumed\": " << (k.result == 0 ? "true" : "false")
      << ", \"nested\": " << (k.nested ? "true" : "false") << "}";
  }
  j << (keys.empty() ? "],\n" : "\n  ],\n");
  j << "  \"stops\": [";
  for (size_t i = 0; i < stops.size(); i++)
    j << (i ? ", " : "") << "{\"time\": " << Num(stops[i].time) << ", \"param\": " << stops[i].param
      << ", \"result\": " << stops[i].result << "}";
  j << "],\n";
  j << "  \"tapcom\": [";
  for (size_t i = 0; i < tapcoms.size(); i++) {
    const TapcomRecord &t = tapcoms[i];
    j << (i ? ", " : "") << "{\"time\": " << Num(t.time) << ", \"service\": " << t.service << ", \"to\": " << t.to
      << ", \"version\": " << t.version << ", \"status\": " << t.status << ", \"return_value\": " << t.returned
      << ", \"nested\": " << (t.nested ? "true" : "false") << "}";
  }
  j << "],\n";
  j << "  \"screenshots\": [";
  for (size_t i = 0; i < screenshots.size(); i++) j << (i ? ", " : "") << Json(screenshots[i]);
  j << "],\n";
  j << "  \"console_messages\": " << setup.consoleMessages << ",\n";
  j << "  \"open_files\": " << SimOpenFileCount() << ",\n";
  j << "  \"heap_blocks\": " << SimLiveHeapBlocks() << ",\n";
  j << "  \"regions\": " << SimRegions().size() << ",\n";
  j << "  \"exit_normal_level\": " << SimNormalLevel() << ",\n";
  j << "  \"guest_errors\": " << SimGuestErrorCount() << ",\n";
  j << "  \"calls\": {";
  {
    // The range loop has no index to test, so a flag decides about the comma.
    bool first = true;
    for (const auto &c : SimFaultCalls()) {
      j << (first ? "" : ", ") << Json(c.first) << ": " << c.second;
      first = false;
    }
  }
  j << "},\n";
  // The tally delivers finished JSON, so it goes in without quoting. As the last member it takes
  // no comma; a member added after it needs one here.
  j << "  \"repairs\": " << TallyRunLogFile(root, setup.pluginLogStart).Json() << "\n";
  j << "}\n";
  // An existing report is emptied at this point. If the file cannot be opened, the stream is in a
  // failed state and the message below appears, while the status passed in stays as it was.
  std::ofstream out(setup.path, std::ios::trunc);
  out << j.str();
  if (!out) fprintf(stderr, "boxsim: cannot write the report %s\n", setup.path.c_str());
}
