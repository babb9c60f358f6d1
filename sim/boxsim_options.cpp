// boxsim's command line: the help text and the parser, which checks every
// value as it reads it.
#include "sim/boxsim_options.h"

#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>

#include "sim/host.h"

namespace {

// Turns argv into an Options record that the rest of boxsim can read without parsing text again.
// ParseOptions walks the options in the order given, hands numbers and dates to the small helpers,
// and stores each value only after its checks have passed. The first value that fails goes to
// BoxsimFail, which does not return, so the code after a check can rely on it. Order matters in
// one place: --recording-time changes the last --recording before it. Paths for --root, --disk,
// --script and --report and the text of --fault are stored as given, without a check here.
const char USAGE[] =
    "usage: boxsim [options] PLUGIN.tap\n"
    "\n"
    "Runs a TAP plug-in in the simulated receiver: loads it, calls __TAP_Init_ and\n"
    "TAP_Main, then delivers idle events (and the script's actions) until the\n"
    "plug-in calls TAP_Exit. All box paths live below the box root R, which is\n"
    "also the plug-in's working folder; its console output is kept in\n"
    "R/console.log and screenshots go to R/screenshots/.\n"
    "\n"
    "Box root and disk:\n"
    "  --root R            box root (created if missing; default: a new folder\n"
    "                      /tmp/boxsim-XXXXXX; at most 1535 bytes). The disk is\n"
    "                      R/mnt/hd.\n"
    "  --disk DIR          use DIR as the disk R/mnt/hd (a real PVR disk mounted on\n"
    "                      the PC); R/bin/find is then linked to the PC's busybox,\n"
    "                      because the disk's own busybox is built for the box\n"
    "  --busybox           link R/mnt/hd/ProgramFiles/busybox to the PC's busybox\n"
    "                      when the disk has none\n"
    "Clock:\n"
    "  --speed F           simulated time runs F times as fast as the PC's clock\n"
    "                      (default 1); 0: a stepped clock, one tick per idle event\n"
    "                      (worker threads' TAP_Delay then waits for those ticks)\n"
    "  --clock \"YYYY-MM-DD HH:MM\"  local time at the start (default: the PC's)\n"
    "  --uptime S          seconds the box has been running at the start (default 0)\n"
    "  --tz MINUTES        local time minus UTC, DST included (default: the PC's)\n"
    "  --dst on|off        daylight saving in effect (default: the PC's)\n"
    "  --max-seconds N     stop after N simulated seconds (safety stop, exit status 1);\n"
    "                      also when the plug-in stays inside one event too long\n"
    "Receiver:\n"
    "  --sysid N           system id (low 16 bits: the model; default 22010)\n"
    "  --version 0xNNNN    firmware version (default 0x1225)\n"
    "  --language N        menu language, TAP_GetSystemVar(1) (default 0)\n"
    "  --started-by-tap    the plug-in was started by another application (the\n"
    "                      starter's shared memory segment, key 0x15228, exists)\n"
    "  --state MAIN/SUB    firmware state (default 0/31, normal viewing)\n"
    "  --playing PATH      box path of the recording being played (/mnt/hd/...)\n"
    "  --play-mode N       play mode of --playing (default 2)\n"
    "  --recording PATH    a recording in progress, box path; repeat for slots 1, 2...\n"
    "                      (the first goes to slot 0). It runs from the start time\n"
    "                      for 120 minutes unless --recording-time follows it\n"
    "  --recording-time HH:MM,MINUTES  start and length of the last --recording\n"
    "  --timer \"YYYY-MM-DD HH:MM,MINUTES[,NAME]\"  a firmware timer (repeatable)\n"
    "  --padding PRE,POST  timer padding in minutes in the settings memory\n"
    "  --autodecrypt \"YYYY-MM-DD HH:MM,MINUTES\"  a decrypt run the firmware's\n"
    "                      auto-decrypt schedule holds at the start\n"
    "  --fault NAME:N[+]   make the N-th call (N+: and every later one) of a disk,\n"
    "                      heap, timer or OSD operation fail (repeatable); --report\n"
    "                      counts the calls of each. The TAP calls:\n"
    "                        fopen fread fwrite fseek create delete changedir findfirst\n"
    "                        memalloc timer_add osd_create\n"
    "                      the plug-in's host file calls (open and create, read, write,\n"
    "                      rename, hard and symbolic link, unlink and rmdir, stat,\n"
    "                      mkdir, open or read a folder, a command, pipe or tool):\n"
    "                        host_open host_read host_write host_rename host_link\n"
    "                        host_unlink host_stat host_mkdir host_readdir host_system\n"
    "Events:\n"
    "  --script FILE       actions at simulated times, one per line:\n"
    "                        T key 0xCODE          a key event (0x10017 = Exit)\n"
    "                        T stop N              a stop request (0 or 1: terminate)\n"
    "                        T tapcom S [TO [V]]   message for service S (0 = terminate)\n"
    "                                              to TO (default the plug-in's TAP ID,\n"
    "                                              0 = everyone), record version V (14)\n"
    "                        T state MAIN SUB      the firmware changes its state\n"
    "                        T screenshot F.png    the screen into R/screenshots/F.png\n"
    "                        T quit                end the run\n"
    "                      T is in seconds (\"2.5\"); '#' starts a comment. On a\n"
    "                      terminal without --script the same actions (without T)\n"
    "                      are read from standard input.\n"
    "Output:\n"
    "  --console           show the plug-in's console output (R/dev/pts/0) live\n"
    "  --report FILE       write the end-of-run report as JSON\n"
    "  --log               report stubbed calls and misuse of the API on stderr\n"
    "  --help              this text\n"
    "\n"
    "Exit status: 0 the plug-in called TAP_Exit, was unloaded by TAP_Main or the\n"
    "script quit; 1 safety stop or interrupted; 2 bad options or plug-in not loadable.\n";

// Accepts the text only if strtod uses up all of it. "2.5x" stops at the x and fails, "abc" stops
// at its first character and fails, and a value out of a double's range fails through errno. On
// failure out may already have been overwritten, so callers must test the result before they use
// it.
bool ToNumber(const char *s, double &out) {
  if (!s || !*s) return false;
  // strtod sets errno on a range error but never clears it, so a value left by an earlier call
  // would reject a good number.
  errno = 0;
  char *end = nullptr;
  out = strtod(s, &end);
  return !errno && !*end;
}

// The integer counterpart of ToNumber, with the same whole-text rule. Base 0 lets the prefix
// choose the base: 0x55FA and 22010 give the same number, and a leading 0 means octal, so 010 is
// 8. Callers pass base 10 where people write leading zeros, as in minutes.
bool ToInt(const char *s, long long &out, int base = 0) {
  if (!s || !*s) return false;
  errno = 0;
  char *end = nullptr;
  out = strtoll(s, &end, base);
  return !errno && !*end;
}

// Tells whether the five numbers name a real calendar date and time of day in the years 1900 to
// 2100.
bool ValidDate(int y, int m, int d, int h, int mi) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before the day because it indexes the table; the short circuit keeps
  // days[m - 1] within its 12 entries. February has 29 here, and the leap year test below takes
  // that day away again in other years.
  if (y < 1900 || y > 2100 || m < 1 || m > 12 || d < 1 || d > days[m - 1] || h < 0 || h > 23 || mi < 0 || mi > 59)
    return false;
  // The Gregorian rule: 2024 and 2000 are leap years, 1900 and 2100 are not.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && d == 29 && !leap);
}

// Reads a date and time from the start of s. With rest null the text must end there; otherwise
// rest is pointed at the first character not read, so the caller can go on from it. For
// "2024-01-05 20:15,90" n becomes 16 and rest points at ",90". When the five numbers cannot be
// read, rest is left untouched, so callers look at it only after a true result.
bool ParseClock(const char *s, int &y, int &m, int &d, int &h, int &mi, const char **rest) {
  int n = 0;
  // %n stores the count of characters read so far and does not add to sscanf's result, hence 5 and
  // not 6.
  if (sscanf(s, "%4d-%2d-%2d %2d:%2d%n", &y, &m, &d, &h, &mi, &n) != 5) return false;
  if (rest) {
    *rest = s + n;
  } else if (s[n]) {
    return false;
  }
  return ValidDate(y, m, d, h, mi);
}

}  // namespace

Options ParseOptions(int argc, char **argv) {
  // The values start at 1000 to stay clear of every character code, such as the '?' that
  // getopt_long returns for an error. They run without gaps in the order of longOptions, because c
  // - O_ROOT is used as an index into that table: O_SPEED is 1003 and finds entry 3, "speed". A
  // new option has to go into the same place in both lists, with O_ROOT kept first and O_HELP
  // last.
  enum {
    O_ROOT = 1000, O_DISK, O_BUSYBOX, O_SPEED, O_CLOCK, O_UPTIME, O_TZ, O_DST, O_MAXSEC, O_SYSID, O_VERSION,
    O_LANGUAGE, O_STATE, O_PLAYING, O_PLAYMODE, O_RECORDING, O_RECTIME, O_TIMER, O_PADDING, O_AUTODEC, O_FAULT, O_SCRIPT,
    O_CONSOLE, O_REPORT, O_LOG, O_STARTED, O_HELP
  };
  static const option longOptions[] = {
      {"root", required_argument, nullptr, O_ROOT},
      {"disk", required_argument, nullptr, O_DISK},
      {"busybox", no_argument, nullptr, O_BUSYBOX},
      {"speed", required_argument, nullptr, O_SPEED},
      {"clock", required_argument, nullptr, O_CLOCK},
      {"uptime", required_argument, nullptr, O_UPTIME},
      {"tz", required_argument, nullptr, O_TZ},
      {"dst", required_argument, nullptr, O_DST},
      {"max-seconds", required_argument, nullptr, O_MAXSEC},
      {"sysid", required_argument, nullptr, O_SYSID},
      {"version", required_argument, nullptr, O_VERSION},
      {"language", required_argument, nullptr, O_LANGUAGE},
      {"state", required_argument, nullptr, O_STATE},
      {"playing", required_argument, nullptr, O_PLAYING},
      {"play-mode", required_argument, nullptr, O_PLAYMODE},
      {"recording", required_argument, nullptr, O_RECORDING},
      {"recording-time", required_argument, nullptr, O_RECTIME},
      {"timer", required_argument, nullptr, O_TIMER},
      {"padding", required_argument, nullptr, O_PADDING},
      {"autodecrypt", required_argument, nullptr, O_AUTODEC},
      {"fault", required_argument, nullptr, O_FAULT},
      {"script", required_argument, nullptr, O_SCRIPT},
      {"console", no_argument, nullptr, O_CONSOLE},
      {"report", required_argument, nullptr, O_REPORT},
      {"log", no_argument, nullptr, O_LOG},
      {"started-by-tap", no_argument, nullptr, O_STARTED},
      {"help", no_argument, nullptr, O_HELP},
      {nullptr, 0, nullptr, 0},
  };
  Options o;
  // Silences getopt's own messages; the default case below words the errors itself, so that they
  // go out through BoxsimFail.
  opterr = 0;
  int c;
  // The "+" stops the scan at the first argument that is not an option, which is taken as the
  // plug-in. Options written after the plug-in are therefore not parsed and end in the "unexpected
  // argument" error below.
  while ((c = getopt_long(argc, argv, "+", longOptions, nullptr)) != -1) {
    // optarg is null for options that take no value, and a std::string must not be built from a
    // null pointer.
    const std::string arg = optarg ? optarg : "";
    // Built for every option before its value is looked at, so each case only adds its hint. The
    // range test keeps '?' from indexing the table.
    const std::string bad = "bad value '" + arg + "' for --" +
                            (c >= O_ROOT && c <= O_HELP ? longOptions[c - O_ROOT].name : "?");
    long long n;
    double f;
    switch (c) {
      case O_ROOT: o.root = arg; break;
      case O_DISK: o.disk = arg; break;
      case O_BUSYBOX: o.busybox = true; break;
      case O_SPEED:
        if (!ToNumber(optarg, f) || f < 0 || f > 1e6) BoxsimFail(bad + " (a factor from 0 to 1000000)");
        o.speed = f;
        break;
      case O_CLOCK:
        if (!ParseClock(optarg, o.year, o.month, o.day, o.hour, o.minute, nullptr))
          BoxsimFail(bad + " (\"YYYY-MM-DD HH:MM\")");
        o.clockSet = true;
        break;
      case O_UPTIME:
        if (!ToNumber(optarg, f) || f < 0 || f > 4e7) BoxsimFail(bad + " (seconds)");
        o.uptime = f;
        break;
      case O_TZ:
        // Base 10 makes "060" mean 60 minutes and not octal 48. The limit of 900 is 15 hours
        // either way.
        if (!ToInt(optarg, n, 10) || n < -900 || n > 900) BoxsimFail(bad + " (minutes east of UTC)");
        o.tz = (int)n;
        o.tzSet = true;
        break;
      case O_DST:
        if (arg != "on" && arg != "off") BoxsimFail(bad + " (on or off)");
        // The check above leaves just "on" and "off", so anything that is not "on" here is "off".
        // dstSet tells an explicit "off" from an option not given, as both leave dst false.
        o.dst = arg == "on";
        o.dstSet = true;
        break;
      case O_MAXSEC:
        if (!ToNumber(optarg, f) || f <= 0) BoxsimFail(bad + " (seconds above 0)");
        o.maxSeconds = f;
        break;
      case O_SYSID:
        // Parsed as long long so that the whole unsigned 32-bit range fits and a negative number
        // is still seen as negative, before the cast to dword could wrap it.
        if (!ToInt(optarg, n) || n < 0 || n > 0xFFFFFFFFll) BoxsimFail(bad);
        o.sysid = (dword)n;
        o.sysidSet = true;
        break;
      case O_VERSION:
        if (!ToInt(optarg, n) || n < 0 || n > 0xFFFFFFFFll) BoxsimFail(bad);
        o.version = (dword)n;
        o.versionSet = true;
        break;
      case O_LANGUAGE:
        if (!ToInt(optarg, n) || n < 0 || n > 255) BoxsimFail(bad);
        o.language = (int)n;
        o.languageSet = true;
        break;
      case O_STATE: {
        unsigned m, s;
        char extra;
        // The extra %c catches text after the second number: "0/31" converts 2 items, "0/31x"
        // converts 3 and "0" only 1, so just the first passes. --recording-time and --padding use
        // the same trick.
        if (sscanf(optarg, "%u/%u%c", &m, &s, &extra) != 2) BoxsimFail(bad + " (MAIN/SUB)");
        o.mainState = m;
        o.subState = s;
        break;
      }
      case O_PLAYING:
        // Compares the first 8 characters, the length of "/mnt/hd/"; a shorter argument simply
        // compares unequal.
        if (arg.compare(0, 8, "/mnt/hd/") != 0) BoxsimFail(bad + " (a box path below /mnt/hd/)");
        o.playing = arg;
        break;
      case O_PLAYMODE:
        if (!ToInt(optarg, n) || n < 0 || n > 255) BoxsimFail(bad);
        o.playMode = (int)n;
        break;
      case O_RECORDING:
        if (arg.compare(0, 8, "/mnt/hd/") != 0) BoxsimFail(bad + " (a box path below /mnt/hd/)");
        // Checked before the push, so the list never grows beyond SIM_REC_SLOTS and its index can
        // serve as the slot number.
        if (o.recordings.size() >= (size_t)SIM_REC_SLOTS) BoxsimFail("too many --recording options");
        // Only the path is given here; hour -1, minute 0 and duration 120 come from the struct's
        // defaults and stay unless --recording-time follows.
        o.recordings.push_back(RecordingOption{arg});
        break;
      case O_RECTIME: {
        int h, mi, d;
        char extra;
        // back() on an empty vector is undefined, so this test has to come before the values are
        // stored.
        if (o.recordings.empty()) BoxsimFail("--recording-time needs a --recording before it");
        if (sscanf(optarg, "%d:%d,%d%c", &h, &mi, &d, &extra) != 3 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
            d <= 0 || d > 24 * 60)
          BoxsimFail(bad + " (HH:MM,MINUTES)");
        o.recordings.back().hour = h;
        o.recordings.back().minute = mi;
        o.recordings.back().duration = d;
        break;
      }
      case O_TIMER: {
        TimerOption t;
        const char *rest = nullptr;
        // rest is read only when ParseClock succeeded, thanks to the short circuit. The comma must
        // follow the time directly.
        if (!ParseClock(optarg, t.year, t.month, t.day, t.hour, t.minute, &rest) || *rest != ',')
          BoxsimFail(bad + " (\"YYYY-MM-DD HH:MM,MINUTES[,NAME]\")");
        std::string tail = rest + 1;
        // Only the first comma separates, so a name may contain commas itself. In "2024-01-05
        // 20:15,90,News" the tail is "90,News", comma is 2, the minutes are "90" and the name is
        // "News". Without a second comma find gives npos, substr takes the whole tail as minutes,
        // and the name stays empty.
        size_t comma = tail.find(',');
        std::string minutes = tail.substr(0, comma);
        if (!ToInt(minutes.c_str(), n, 10) || n <= 0 || n > 0xFFFF) BoxsimFail(bad + " (duration in minutes)");
        t.duration = (int)n;
        if (comma != std::string::npos) t.name = tail.substr(comma + 1);
        // At least one byte of the name field stays free.
        if (t.name.size() >= TIMER_FILENAME_SIZE) BoxsimFail(bad + " (name too long)");
        o.timers.push_back(t);
        break;
      }
      case O_AUTODEC: {
        TimerOption t;
        const char *rest = nullptr;
        if (!ParseClock(optarg, t.year, t.month, t.day, t.hour, t.minute, &rest) || *rest != ',' ||
            !ToInt(rest + 1, n, 10) || n <= 0 || n > 0xFFFF)
          BoxsimFail(bad + " (\"YYYY-MM-DD HH:MM,MINUTES\")");
        t.duration = (int)n;
        // Replaces any earlier entry, so a repeated --autodecrypt counts only with its last value,
        // unlike --timer, which adds up.
        o.autoDecrypt.assign(1, t);
        break;
      }
      case O_PADDING: {
        int a, b;
        char extra;
        if (sscanf(optarg, "%d,%d%c", &a, &b, &extra) != 2 || a < 0 || a > 31 || b < 0 || b > 31)
          BoxsimFail(bad + " (PRE,POST minutes, 0-31)");
        o.paddingSet = true;
        o.prePad = a;
        o.postPad = b;
        break;
      }
      case O_FAULT: o.faults.push_back(arg); break;
      case O_SCRIPT: o.script = arg; break;
      case O_CONSOLE: o.console = true; break;
      case O_REPORT: o.report = arg; break;
      case O_LOG: o.log = true; break;
      case O_STARTED: o.startedByTap = true; break;
      case O_HELP:
        fputs(USAGE, stdout);
        // Ends the run at once: options before --help have been checked by now, those after it are
        // never looked at.
        exit(EXIT_DONE);
      default:
        // For a missing value getopt_long leaves the option's own number in optopt, which leads
        // back to its name. An unknown long option leaves 0 there and falls through to the second
        // message.
        if (optopt >= O_ROOT && optopt <= O_HELP)
          BoxsimFail(std::string("option --") + longOptions[optopt - O_ROOT].name + " needs a value (see --help)");
        BoxsimFail(std::string("unknown option '") + argv[optind - 1] + "' (see --help)");
    }
  }
  // optind now stands at the first argument that is not an option; exactly one must remain.
  if (optind >= argc) BoxsimFail("no plug-in given (see --help)");
  if (optind + 1 < argc) BoxsimFail(std::string("unexpected argument '") + argv[optind + 1] + "' (see --help)");
  o.plugin = argv[optind];
  return o;
}
