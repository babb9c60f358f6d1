// boxsim as a whole: it loads the probe plug-in (tests/sim/plugin/probe.cpp)
// into a fresh box root, enters it as the firmware does, delivers idle events
// and the script's actions, and reports what the plug-in left behind. Each test
// runs the real boxsim executable as a child process.
#include <fcntl.h>
#include <png.h>
#include <pty.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim/minijson.h"
#include "tests/support/boxhost.h"

namespace {

struct BoxsimRun {
  int status = -1;
  std::string out, err;
  JValue report;
};

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A folder for one test: the box root lives below it as "root" (made by
// boxsim), next to the child's working folder, its output and its script.
class BoxsimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/boxsim-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    root = dir + "/root";
    cwd = dir + "/cwd";
    mkdir(cwd.c_str(), 0777);
  }
  void TearDown() override {
    if (!getenv("MORVANTIDE_KEEP_BOXROOT")) RemoveTree(dir);
  }

  void Control(const std::string &text) { Put("/mnt/hd/ProgramFiles/Settings/Probe/control.txt", text); }
  void Put(const std::string &boxPath, const std::string &text) {
    std::string host = root + boxPath;
    for (size_t i = 1; i < host.size(); i++)
      if (host[i] == '/') mkdir(host.substr(0, i).c_str(), 0777);
    std::ofstream(host, std::ios::binary) << text;
  }
  std::string Script(const std::string &text) {
    std::string path = dir + "/script.txt";
    std::ofstream(path) << text;
    return path;
  }
  std::string Box(const std::string &boxPath) const { return root + boxPath; }

  // Runs boxsim with args (the plug-in last unless noPlugin) and a report.
  BoxsimRun Boxsim(std::vector<std::string> args, bool withReport = true, const char *plugin = PROBE_TAP_PATH) {
    std::string report = dir + "/report.json", out = dir + "/out.txt", err = dir + "/err.txt";
    unlink(report.c_str());
    if (withReport) {
      args.insert(args.begin(), report);
      args.insert(args.begin(), "--report");
    }
    // No test may hang on a plug-in that does not end.
    bool limited = false;
    for (auto &a : args) limited = limited || a == "--max-seconds";
    if (plugin && !limited) {
      args.push_back("--max-seconds");
      args.push_back("60");
    }
    if (plugin) args.push_back(plugin);
    std::vector<char *> argv;
    std::string exe = BOXSIM_PATH;
    argv.push_back(&exe[0]);
    for (auto &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int in = open("/dev/null", O_RDONLY);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(in, 0);
      dup2(o, 1);
      dup2(e, 2);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    BoxsimRun r;
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    r.out = Slurp(out);
    r.err = Slurp(err);
    if (withReport) r.report = minijson::Parse(Slurp(report));
    return r;
  }

  // Lines of the probe's event log: "tick event param1 param2 depth".
  struct EventLine {
    unsigned tick, event, p1, p2;
    int depth;
  };
  std::vector<EventLine> Events() {
    std::vector<EventLine> ev;
    for (auto &l : Lines(Slurp(Box("/mnt/hd/tmp/probe.log")))) {
      EventLine e;
      if (sscanf(l.c_str(), "%u %u %x %u %d", &e.tick, &e.event, &e.p1, &e.p2, &e.depth) == 5) ev.push_back(e);
    }
    return ev;
  }

  std::string dir, root, cwd;
};

// ---------------------------------------------------------------- how a run ends

TEST_F(BoxsimTest, RunEndsAsThePluginOrTheScriptDecides) {
  struct Case {
    const char *name;
    const char *control;
    const char *script;  // null: none
    std::vector<std::string> args;
    int status;
    const char *end;
    bool exitCalled;
  };
  static const Case kCases[] = {
      {"exit at the fifth idle event", "exit-after 5", nullptr, {}, 0, "exit", true},
      {"TAP_Main returns 0", "main 0\nexit-after 1", nullptr, {}, 0, "unloaded", false},
      {"stop request", "", "0.5 stop 1\n", {}, 0, "exit", true},
      {"script quit", "", "0.2 quit\n", {}, 0, "quit", false},
      {"safety stop", "", nullptr, {"--max-seconds", "0.3"}, 1, "max-seconds", false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    RemoveTree(root);
    Control(c.control);
    std::vector<std::string> args = {"--root", root, "--speed", "20"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.script) {
      args.push_back("--script");
      args.push_back(Script(c.script));
    }
    BoxsimRun r = Boxsim(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    ASSERT_TRUE(r.report.ok());
    EXPECT_EQ(r.report["end"].s, c.end);
    EXPECT_EQ(r.report["tap_exit_called"].b, c.exitCalled);
    EXPECT_EQ(r.report["exit_status"].n, c.status);
  }
}

TEST_F(BoxsimTest, SafetyStopHoldsForAPluginStuckInAnEvent) {
  Control("hang-after 3");
  // Five simulated seconds leave room for loading the plug-in on a slow host
  // (under qemu that alone takes more than a simulated second at this speed).
  BoxsimRun r = Boxsim({"--root", root, "--speed", "20", "--max-seconds", "5"});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0].compare(0, 27, "boxsim: safety stop: the pl"), 0) << lines[0];
}

TEST_F(BoxsimTest, IdleEventsRunOnOneThreadUntilTapExit) {
  Control("exit-after 30");
  BoxsimRun r = Boxsim({"--root", root, "--speed", "50"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<EventLine> ev = Events();
  ASSERT_EQ(ev.size(), 30u);
  for (size_t i = 0; i < ev.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ev[i].event, 0u);
    EXPECT_EQ(ev[i].depth, 1);
    if (i) {
      EXPECT_GE(ev[i].tick, ev[i - 1].tick);
    }
  }
  EXPECT_EQ(r.report["idle_events"].n, 30);
  EXPECT_EQ(r.report["main_result"].n, 1);
  // Nothing is delivered after TAP_Exit.
  EXPECT_NE(Slurp(Box("/mnt/hd/tmp/probe.log")).find("exit "), std::string::npos);
  EXPECT_EQ(Lines(Slurp(Box("/mnt/hd/tmp/probe.log"))).back().compare(0, 5, "exit "), 0);
}

TEST_F(BoxsimTest, SteppedClockGivesOneTickPerIdleEvent) {
  Control("exit-after 40");
  BoxsimRun r = Boxsim({"--root", root, "--speed", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<EventLine> ev = Events();
  ASSERT_EQ(ev.size(), 40u);
  for (size_t i = 1; i < ev.size(); i++) EXPECT_EQ(ev[i].tick, ev[i - 1].tick + 1) << i;
}

// A worker thread's TAP_Delay waits for the firmware's clock; on a stepped
// clock it must not move it (only the firmware's rounds do).
TEST_F(BoxsimTest, WorkerDelaysFollowTheClockWithoutMovingIt) {
  struct Case {
    const char *speed;
    bool stepped;
  };
  static const Case kCases[] = {{"0", true}, {"50", false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.speed);
    RemoveTree(root);
    Control("worker 20");
    BoxsimRun r = Boxsim({"--root", root, "--speed", c.speed, "--max-seconds", "30"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    int rounds = 0;
    for (auto &l : Lines(Slurp(Box("/mnt/hd/tmp/probe.log")))) {
      unsigned before, after;
      if (sscanf(l.c_str(), "worker %u %u", &before, &after) != 2) continue;
      rounds++;
      EXPECT_GE(after - before, 10u) << l;
    }
    EXPECT_EQ(rounds, 20);
    if (c.stepped) {
      // One tick after each idle event but the last (it ends the run); the
      // worker's 200 ticks of delay add none (a few at most, should the event
      // thread stall for 0.1 s on a loaded machine).
      double ticks = r.report["ticks"].n, idles = r.report["idle_events"].n;
      EXPECT_GE(ticks, idles - 1);
      EXPECT_LT(ticks, idles + 20);
    }
  }
}

// ---------------------------------------------------------------- keys, nesting, messages

TEST_F(BoxsimTest, KeysArePassedOnOrConsumedAndArriveAtTheirTimes) {
  Control("consume 0x10001\nnest-key 0x10002\nexit-key 0x10003\n");
  BoxsimRun r = Boxsim({"--root", root, "--speed", "0", "--script",
                  Script("# keys\n0.5 key 0x10001\n0.5 key 0x10004\n1.0 key 0x10002\n1.0 key 0x10005\n"
                         "1.5 key 0x10003\n")});
  ASSERT_EQ(r.status, 0) << r.err;
  struct Expect {
    unsigned code;
    bool consumed, nested;
    double time;
  };
  // 0x10005 is due while the plug-in handles 0x10002 in a long step: it
  // arrives nested, through TAP_SystemProc.
  static const Expect kKeys[] = {{0x10001, true, false, 0.5},
                                 {0x10004, false, false, 0.5},
                                 {0x10002, false, false, 1.0},
                                 {0x10005, false, true, 1.0},
                                 {0x10003, false, false, 1.5}};
  const JValue &keys = r.report["keys"];
  ASSERT_EQ(keys.size(), sizeof kKeys / sizeof kKeys[0]);
  std::map<unsigned, EventLine> seen;
  for (const EventLine &e : Events())
    if (e.event == 0x100) seen[e.p1] = e;
  for (size_t i = 0; i < keys.size(); i++) {
    const Expect &k = kKeys[i];
    SCOPED_TRACE(k.code);
    EXPECT_EQ(keys[i]["code"].n, k.code);
    EXPECT_EQ(keys[i]["consumed"].b, k.consumed);
    EXPECT_EQ(keys[i]["result"].n, k.consumed ? 0 : k.code);
    EXPECT_EQ(keys[i]["nested"].b, k.nested);
    ASSERT_TRUE(seen.count(k.code));
    EXPECT_EQ(seen[k.code].depth, k.nested ? 2 : 1);
    EXPECT_GE(seen[k.code].tick, (unsigned)(k.time * 100));
    EXPECT_LT(seen[k.code].tick, (unsigned)(k.time * 100) + 20);
  }
  EXPECT_EQ(r.report["max_event_nesting"].n, 2);
}

TEST_F(BoxsimTest, MessagesCarryTheRecordTheReceiverAnswersIn) {
  Control("");
  BoxsimRun r = Boxsim({"--root", root, "--speed", "20", "--max-seconds", "5", "--script",
                  Script("0.1 tapcom 7\n0.2 tapcom 0 0x1234\n0.3 tapcom 0 0 13\n0.4 tapcom 0\n")});
  ASSERT_EQ(r.status, 0) << r.err;
  struct Expect {
    unsigned service, to, version, status;
  };
  // The probe refuses other services (3) and finishes service 0 (4); records
  // for someone else keep the sender's status (1).
  static const Expect kMessages[] = {
      {7, 0x81A70001, 14, 3}, {0, 0x1234, 14, 1}, {0, 0, 13, 1}, {0, 0x81A70001, 14, 4}};
  const JValue &m = r.report["tapcom"];
  ASSERT_EQ(m.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m[i]["service"].n, kMessages[i].service);
    EXPECT_EQ(m[i]["to"].n, kMessages[i].to);
    EXPECT_EQ(m[i]["version"].n, kMessages[i].version);
    EXPECT_EQ(m[i]["status"].n, kMessages[i].status);
  }
  EXPECT_EQ(r.report["end"].s, "exit");
  EXPECT_EQ(r.report["tap_id"].n, 0x81A70001);
  std::string log = Slurp(Box("/mnt/hd/tmp/probe.log"));
  EXPECT_NE(log.find("tapcom version 14 from 0x8E0A4201 service 7"), std::string::npos);
}

// Without a script, on a terminal, boxsim takes the actions from the keyboard.
TEST_F(BoxsimTest, TerminalCommandsWithoutAScript) {
  Control("exit-key 0x10003");
  // Only standard input is the terminal: nothing is written to it.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string outPath = dir + "/out.txt";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(slave, 0);
    dup2(o, 1);
    dup2(o, 2);
    close(master);
    std::string exe = BOXSIM_PATH;
    execl(exe.c_str(), exe.c_str(), "--root", root.c_str(), "--speed", "20", "--max-seconds", "60",
          PROBE_TAP_PATH, (char *)nullptr);
    _exit(127);
  }
  // Each command once the previous one has had time to arrive.
  for (const char *cmd : {"key 0x10001\n", "jump\n", "key 0x10003\n"}) {
    usleep(200000);
    ASSERT_EQ(write(master, cmd, strlen(cmd)), (ssize_t)strlen(cmd));
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  close(slave);
  close(master);
  std::string out = Slurp(outPath);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << out;
  EXPECT_NE(out.find("boxsim: unknown action 'jump'"), std::string::npos) << out;
  EXPECT_NE(out.find("keys: 2 delivered"), std::string::npos) << out;
  std::vector<unsigned> keys;
  for (const EventLine &e : Events())
    if (e.event == 0x100) keys.push_back(e.p1);
  EXPECT_EQ(keys, (std::vector<unsigned>{0x10001, 0x10003}));
}

// ---------------------------------------------------------------- options and the report

TEST_F(BoxsimTest, OptionsReachThePlugin) {
  Control("probe 1\nexit-after 1");
  BoxsimRun r = Boxsim({"--root", root, "--busybox", "--clock", "2031-05-06 20:15", "--uptime", "42.5", "--sysid", "22570",
                  "--version", "0x1288", "--language", "3", "--state", "2/1", "--playing",
                  "/mnt/hd/DataFiles/Film.rec", "--play-mode", "5", "--recording", "/mnt/hd/DataFiles/Now.rec",
                  "--recording-time", "19:50,100", "--fault", "fwrite:1", "--tz", "120", "--dst", "on",
                  "--padding", "3,7"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct tm t = {};
  t.tm_year = 2031 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 6;
  long mjd = (long)(timegm(&t) / 86400) + 40587;
  std::string log = Slurp(Box("/mnt/hd/tmp/probe.log"));
  EXPECT_NE(log.find("time " + std::to_string(mjd) + " 20:15 sysid 22570 version 0x1288 language 3 state 2/1"),
            std::string::npos)
      << log;
  // The play information names the recording's .inf; slot 0 runs from 19:50 to 21:30, slot 1 is free.
  EXPECT_NE(log.find("play 5 1 /mnt/hd/DataFiles/Film.rec.inf\n"), std::string::npos) << log;
  char rec0[64];
  snprintf(rec0, sizeof rec0, "rec0 1 0x%lX 0x%lX\n", mjd << 16 | 19 << 8 | 50, mjd << 16 | 21 << 8 | 30);
  EXPECT_NE(log.find(rec0), std::string::npos) << rec0 << log;
  EXPECT_NE(log.find("rec1 0 0x0 0x0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("timeinfo 120 3\n"), std::string::npos) << log;
  EXPECT_NE(log.find("padding 3 7\n"), std::string::npos) << log;
  // The injected fault: the file was made, its first write failed.
  EXPECT_TRUE(access(Box("/mnt/hd/ProgramFiles/Settings/Probe/tapfile.txt").c_str(), F_OK) == 0);
  EXPECT_EQ(Slurp(Box("/mnt/hd/ProgramFiles/Settings/Probe/tapfile.txt")), "");
  double up = 0;
  size_t at = log.find("uptime ");
  ASSERT_NE(at, std::string::npos);
  sscanf(log.c_str() + at, "uptime %lf", &up);
  EXPECT_GE(up, 42.5);
  EXPECT_LT(up, 45);
}

TEST_F(BoxsimTest, ReportShowsWhatThePluginLeftInTheFirmware) {
  Control("timer 1\nautodec 1\nshutdown 1\nexit-after 2");
  BoxsimRun r = Boxsim({"--root", root, "--speed", "20", "--clock", "2031-05-06 20:15", "--timer",
                  "2031-05-06 22:00,60,Film", "--timer", "2031-05-07 06:00,30"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The probe deleted the first timer and added its own at 2031-05-06 04:30.
  const JValue &timers = r.report["timers"];
  ASSERT_EQ(timers.size(), 2u);
  EXPECT_EQ(timers[0]["start"].s, "2031-05-07 06:00");
  EXPECT_EQ(timers[0]["duration"].n, 30);
  EXPECT_EQ(timers[1]["start"].s, "2031-05-06 04:30");
  EXPECT_EQ(timers[1]["duration"].n, 95);
  EXPECT_EQ(timers[1]["file"].s, "Caskwarden");
  const JValue &ad = r.report["autodecrypt"];
  EXPECT_TRUE(ad["planned"].b);
  EXPECT_EQ(ad["start"].s, "2031-05-07 02:05");
  EXPECT_EQ(ad["end"].s, "2031-05-07 04:05");
  EXPECT_EQ(ad["duration"].n, 120);
  EXPECT_TRUE(ad["delete_original"].b);
  ASSERT_EQ(ad["files"].size(), 2u);
  EXPECT_EQ(ad["files"][1].s, "/mnt/hd/DataFiles/AutoDescramble/B.rec");
  EXPECT_TRUE(r.report["shutdown_requested"].b);
  ASSERT_EQ(r.report["device_events"].size(), 1u);
  EXPECT_EQ(r.report["device_events"][0]["event"].n, 0xEF00);
  // The same on stdout.
  EXPECT_NE(r.out.find("shutdown requested: yes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("timers left: 2"), std::string::npos) << r.out;
}

TEST_F(BoxsimTest, ReportOfAPluginThatLeftNothing) {
  Control("exit-after 1");
  BoxsimRun r = Boxsim({"--root", root});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.report["timers"].size(), 0u);
  EXPECT_FALSE(r.report["autodecrypt"]["planned"].b);
  EXPECT_FALSE(r.report["shutdown_requested"].b);
  EXPECT_NE(r.out.find("shutdown requested: no"), std::string::npos) << r.out;
}

// The starter's segment is answered by boxsim for this box alone.
TEST_F(BoxsimTest, StartedByAnotherApplication) {
  struct Case {
    bool started;
    const char *line;
  };
  static const Case kCases[] = {{false, "startedbytap 0"}, {true, "startedbytap 1"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.line);
    RemoveTree(root);
    Control("shm 1\nexit-after 1");
    std::vector<std::string> args = {"--root", root};
    if (c.started) args.push_back("--started-by-tap");
    BoxsimRun r = Boxsim(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string log = Slurp(Box("/mnt/hd/tmp/probe.log"));
    EXPECT_NE(log.find(std::string(c.line) + "\n"), std::string::npos) << log;
  }
}

TEST_F(BoxsimTest, MisuseIsCountedAndShownWithLog) {
  struct Case {
    bool log;
  };
  static const Case kCases[] = {{false}, {true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.log);
    Control("misuse 1\nexit-after 1");
    std::vector<std::string> args = {"--root", root};
    if (c.log) args.push_back("--log");
    BoxsimRun r = Boxsim(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.report["guest_errors"].n, 1);
    EXPECT_EQ(r.err.find("guest error: TAP_Osd_FillBox: region 999 does not exist") != std::string::npos, c.log)
        << r.err;
  }
}

TEST_F(BoxsimTest, ARootThatLinksToADiskIsNotReusedUnasked) {
  std::string disk = dir + "/disk";
  std::string control = disk + "/ProgramFiles/Settings/Probe";
  for (size_t i = 1; i <= control.size(); i++)
    if (i == control.size() || control[i] == '/') mkdir(control.substr(0, i).c_str(), 0777);
  std::ofstream(control + "/control.txt") << "exit-after 1";
  ASSERT_EQ(Boxsim({"--root", root, "--disk", disk}).status, 0);
  BoxsimRun again = Boxsim({"--root", root}, false);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("links to " + disk), std::string::npos) << again.err;
  EXPECT_EQ(Boxsim({"--root", root, "--disk", disk}).status, 0);
}

TEST_F(BoxsimTest, BadOptionsScriptsAndPluginsGiveOneLineAndStatus2) {
  std::string text = dir + "/text.tap";
  std::ofstream(text) << "not a shared object\n";
  struct Case {
    const char *name;
    std::vector<std::string> args;
    const char *script;  // added as --script when not null
    const char *plugin;
    const char *says = nullptr;  // part of the error line, when it matters
  };
  const Case kCases[] = {
      {"unknown option", {"--bogus"}, nullptr, PROBE_TAP_PATH},
      {"missing value", {"--speed"}, nullptr, nullptr},
      {"bad speed", {"--speed", "fast"}, nullptr, PROBE_TAP_PATH},
      {"no such day", {"--clock", "2026-02-30 10:00"}, nullptr, PROBE_TAP_PATH},
      {"state without sub-state", {"--state", "2"}, nullptr, PROBE_TAP_PATH},
      {"timer without duration", {"--timer", "2031-05-06 22:00"}, nullptr, PROBE_TAP_PATH},
      {"overlapping timers", {"--timer", "2031-05-06 22:00,60", "--timer", "2031-05-06 22:30,60"}, nullptr,
       PROBE_TAP_PATH, "refused --timer 2031-05-06 22:30"},
      {"bad fault", {"--fault", "fopen"}, nullptr, PROBE_TAP_PATH},
      {"unknown fault name", {"--fault", "host_opem:1"}, nullptr, PROBE_TAP_PATH, "for --fault"},
      {"recording outside the disk", {"--recording", "/etc/passwd"}, nullptr, PROBE_TAP_PATH},
      {"no plug-in", {}, nullptr, nullptr},
      {"two plug-ins", {PROBE_TAP_PATH}, nullptr, PROBE_TAP_PATH},
      {"missing plug-in", {}, nullptr, "/nonexistent/Morvantide.tap", "No such file"},
      {"not a shared object", {}, nullptr, text.c_str()},
      {"no __TAP_Init_", {}, nullptr, NOINIT_TAP_PATH, "it has no __TAP_Init_"},
      {"a call the receiver does not have", {}, nullptr, UNKNOWNCALL_TAP_PATH, "undefined symbol: TAP_Hdd_Unknown"},
      {"unknown action", {}, "1 jump\n", PROBE_TAP_PATH},
      {"bad time", {}, "soon key 0x10017\n", PROBE_TAP_PATH},
      {"key without code", {}, "1 key\n", PROBE_TAP_PATH},
      {"screenshot outside its folder", {}, "1 screenshot ../evil.png\n", PROBE_TAP_PATH},
      {"screenshot not a png", {}, "1 screenshot shot.txt\n", PROBE_TAP_PATH},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--root", root};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.script) {
      args.push_back("--script");
      args.push_back(Script(c.script));
    }
    BoxsimRun r = Boxsim(args, false, c.plugin);
    EXPECT_EQ(r.status, 2);
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].compare(0, 8, "boxsim: "), 0) << lines[0];
    EXPECT_EQ(r.out, "");
    if (c.script) {
      EXPECT_NE(lines[0].find("line 1"), std::string::npos) << lines[0];
    }
    if (c.says) {
      EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
    }
  }
  // The plug-in never ran.
  EXPECT_NE(access(Box("/mnt/hd/tmp/probe.log").c_str(), F_OK), 0);
}

TEST_F(BoxsimTest, HelpDocumentsEveryOptionAndOnlyRealOnes) {
  BoxsimRun r = Boxsim({"--help"}, false, nullptr);
  EXPECT_EQ(r.status, 0);
  for (const char *o : {"--root", "--disk", "--busybox", "--speed", "--clock", "--uptime", "--tz", "--dst",
                        "--max-seconds", "--sysid", "--version", "--language", "--state", "--playing",
                        "--play-mode", "--recording", "--recording-time", "--timer", "--padding", "--fault",
                        "--script", "--console", "--report", "--log", "--started-by-tap", "--help"}) {
    SCOPED_TRACE(o);
    EXPECT_NE(r.out.find(std::string("  ") + o + " "), std::string::npos);
  }
  // Every option the help names at the start of a line is one boxsim knows.
  for (const std::string &l : Lines(r.out)) {
    if (l.compare(0, 4, "  --") != 0) continue;
    std::string o = l.substr(2, l.find(' ', 2) - 2);
    SCOPED_TRACE(o);
    BoxsimRun u = Boxsim({o}, false, nullptr);
    EXPECT_EQ(u.err.find("unknown option"), std::string::npos) << u.err;
  }
}

// Every fault name is in the help, is taken by --fault, and has its count of
// calls in the report.
TEST_F(BoxsimTest, HelpAndReportNameEveryFault) {
  BoxsimRun help = Boxsim({"--help"}, false, nullptr);
  const std::vector<std::string> names = SimFaultNames();
  ASSERT_EQ(names.size(), 21u);
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(help.out.find(" " + name + " ") != std::string::npos ||
                help.out.find(" " + name + "\n") != std::string::npos)
        << help.out;
    Control("probe 1\nexit-after 1");
    BoxsimRun r = Boxsim({"--root", root, "--fault", name + ":1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const JValue &calls = r.report["calls"];
    ASSERT_EQ(calls.kind, JValue::Object);
    EXPECT_EQ(calls.o.size(), names.size());
    EXPECT_EQ(calls[name].kind, JValue::Number);
  }
}

// ---------------------------------------------------------------- the box root

struct Snapshot {
  std::map<std::string, std::pair<long, long>> entries;  // name -> (mtime s, ns)
  bool operator==(const Snapshot &o) const { return entries == o.entries; }
};

// The entries of a host folder with their modification times, and the folder's own.
Snapshot Snap(const std::string &folder) {
  Snapshot s;
  struct stat st;
  if (lstat(folder.c_str(), &st) == 0) s.entries["."] = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *de = readdir(d)) {
      std::string n = de->d_name;
      if (n == "." || n == "..") continue;
      if (lstat((folder + "/" + n).c_str(), &st) == 0) s.entries[n] = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    closedir(d);
  }
  return s;
}

TEST_F(BoxsimTest, NothingIsWrittenOutsideTheBoxRoot) {
  Control("probe 1\nexit-after 3");
  // The PC's terminals, its /bin, the child's working folder and the folder
  // around the box root must stay as they are.
  struct Watched {
    std::string folder;
    Snapshot before;
  };
  std::vector<Watched> watched = {{"/dev/pts", {}}, {"/bin", {}}, {cwd, {}}, {dir, {}}};
  struct stat st;
  bool hostFind = lstat("/bin/find", &st) == 0;
  struct stat hostFindSt = st;
  for (auto &w : watched) w.before = Snap(w.folder);
  BoxsimRun r = Boxsim({"--root", root, "--busybox", "--console", "--speed", "20"}, false);
  ASSERT_EQ(r.status, 0) << r.err;
  for (auto &w : watched) {
    SCOPED_TRACE(w.folder);
    Snapshot after = Snap(w.folder);
    if (w.folder == "/dev/pts") {
      // Terminals come and go with other programs; a write shows in the
      // modification time of one that was there all along.
      for (auto it = after.entries.begin(); it != after.entries.end();) {
        it = w.before.entries.count(it->first) && it->first != "." ? std::next(it) : after.entries.erase(it);
      }
      for (auto it = w.before.entries.begin(); it != w.before.entries.end();) {
        it = after.entries.count(it->first) ? std::next(it) : w.before.entries.erase(it);
      }
    }
    if (w.folder == dir) {
      // Only boxsim's own output files appear beside the root (made before the run).
      after.entries.erase(".");
      w.before.entries.erase(".");
      after.entries.erase("out.txt");
      after.entries.erase("err.txt");
      w.before.entries.erase("out.txt");
      w.before.entries.erase("err.txt");
      w.before.entries.erase("root");
      after.entries.erase("root");
    }
    EXPECT_TRUE(after == w.before);
  }
  EXPECT_EQ(lstat("/bin/find", &st) == 0, hostFind);
  if (hostFind) {
    EXPECT_EQ(st.st_ino, hostFindSt.st_ino);
    EXPECT_EQ(st.st_mtim.tv_sec, hostFindSt.st_mtim.tv_sec);
  }
  // What the plug-in wrote is all inside the root.
  char link[512] = {};
  ASSERT_GT(readlink(Box("/bin/find").c_str(), link, sizeof link - 1), 0);
  EXPECT_EQ(std::string(link), Box("/mnt/hd/ProgramFiles/busybox"));
  EXPECT_EQ(Slurp(Box("/mnt/hd/ProgramFiles/Settings/Probe/tapfile.txt")), "written by TAP_Hdd_Fwrite\n");
  EXPECT_EQ(Slurp(Box("/mnt/hd/tmp/libc.txt")), "written by fopen\n");
  // The plug-in's working folder is the box root, the box's "/".
  EXPECT_EQ(Slurp(root + "/relative.txt"), "relative\n");
  // R/bin comes first on PATH: "find" is busybox's, reached through the plug-in's link.
  EXPECT_EQ(Slurp(Box("/mnt/hd/tmp/find.txt")).compare(0, 7, "BusyBox"), 0);
  // The console goes to R/dev/pts/0, collected into R/console.log and shown live.
  EXPECT_EQ(Slurp(root + "/console.log"), "probe console line\n");
  EXPECT_NE(r.out.find("[console] probe console line"), std::string::npos) << r.out;
  EXPECT_TRUE(S_ISFIFO((lstat(Box("/dev/pts/0").c_str(), &st), st.st_mode)));
}

TEST_F(BoxsimTest, DiskOptionUsesAFolderAsTheDisk) {
  std::string disk = dir + "/pvr disk";  // a blank in the name, as mount points often have
  mkdir(disk.c_str(), 0777);
  std::string control = disk + "/ProgramFiles/Settings/Probe";
  for (size_t i = 1; i <= control.size(); i++)
    if (i == control.size() || control[i] == '/') mkdir(control.substr(0, i).c_str(), 0777);
  std::ofstream(control + "/control.txt") << "probe 1\nexit-after 1";
  BoxsimRun r = Boxsim({"--root", root, "--disk", disk});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(disk + "/tmp/libc.txt"), "written by fopen\n");
  EXPECT_EQ(Slurp(disk + "/ProgramFiles/Settings/Probe/tapfile.txt"), "written by TAP_Hdd_Fwrite\n");
  // The disk's own busybox would be the box's; find is the PC's.
  EXPECT_EQ(Slurp(disk + "/tmp/find.txt").compare(0, 7, "BusyBox"), 0);
  struct stat st;
  EXPECT_TRUE(lstat(Box("/mnt/hd").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

// Reads a PNG into opaque 0xFFRRGGBB pixels; false when it is not an 8-bit RGB PNG.
bool ReadPng(const std::string &path, int &w, int &h, std::vector<dword> &px) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  w = (int)png_get_image_width(png, info);
  h = (int)png_get_image_height(png, info);
  bool rgb = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8;
  std::vector<png_byte> row((size_t)w * 3);
  px.clear();
  for (int y = 0; rgb && y < h; y++) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < w; x++)
      px.push_back(0xFF000000u | (dword)row[(size_t)x * 3] << 16 | (dword)row[(size_t)x * 3 + 1] << 8 |
                   row[(size_t)x * 3 + 2]);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  return rgb;
}

TEST_F(BoxsimTest, ScreenshotShowsThePluginsRegion) {
  Control("draw 1");
  BoxsimRun r = Boxsim({"--root", root, "--speed", "20", "--script", Script("0.2 screenshot shot.png\n0.3 quit\n")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string shot = root + "/screenshots/shot.png";
  ASSERT_EQ(r.report["screenshots"].size(), 1u);
  EXPECT_EQ(r.report["screenshots"][0].s, shot);
  int w = 0, h = 0;
  std::vector<dword> px;
  ASSERT_TRUE(ReadPng(shot, w, h, px));
  ASSERT_EQ(w, 720);
  ASSERT_EQ(h, 576);
  // The region at (100, 60), 40 x 30, with its inner box at (5, 5), 10 x 10.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      bool inRegion = x >= 100 && x < 140 && y >= 60 && y < 90;
      bool inBox = x >= 105 && x < 115 && y >= 65 && y < 75;
      dword want = inBox ? 0xFFE0E000u : inRegion ? 0xFF2040C0u : 0xFF000000u;
      if (px[(size_t)(y * w + x)] != want) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << px[(size_t)(y * w + x)];
        return;
      }
    }
}

}  // namespace
