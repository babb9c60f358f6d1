// The program log: line format with the box's clock, the console echo, the
// file's time stamp, text passed through unformatted, formatted lines and
// where they are cut, lines from two threads, and a log folder removed while
// the program runs.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <thread>
#include <vector>

#include "app/Log.h"
#include "lib/time/time.h"
#include "lib/trace/trace.h"
#include "sim/host.h"
#include "tests/app/app_fixture.h"

static const char kLog[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log";
static const char kLogDir[] = "/mnt/hd/ProgramFiles/Settings/Morvantide";

class LogTest : public AppBoxTest {
 protected:
  void SetUp() override {
    AppBoxTest::SetUp();
    // The folders are made by the first call of the run only; later tests of
    // this binary need them made here.
    WriteFile(std::string(kLogDir) + "/.keep", "");
    WriteFile("/dev/pts/0", "");
  }
};

TEST_F(LogTest, LineFormatAndConsoleEcho) {
  SimSetLocalTime(2018, 1, 27, 21, 5, 9);
  WriteLog("Launching 100% %s %d");
  WriteLog("");
  EXPECT_EQ(ReadFile(kLog), "2018-01-27 21:05:09 Launching 100% %s %d\r\n2018-01-27 21:05:09 \r\n");
}

TEST_F(LogTest, ConsoleEchoEndsWithLineFeed) {
  WriteLog("Launching 100% %s %d");
  EXPECT_NE(ReadFile("/dev/pts/0").find("Launching 100% %s %d\n"), std::string::npos);
}

TEST_F(LogTest, FileTimeIsTheBoxClock) {
  SimSetLocalTime(2019, 6, 1, 8, 30, 0);
  WriteLog("x");
  struct stat st;
  ASSERT_EQ(stat(Host(kLog).c_str(), &st), 0);
  EXPECT_EQ((dword)st.st_mtime, PvrTimeToLinux(Now(nullptr)));
  // Years away from the PC's own clock.
  EXPECT_GT(labs((long)time(nullptr) - (long)st.st_mtime), 86400L * 365);
}

TEST_F(LogTest, NullTextWritesNothing) {
  LogEntry_ThreadSafe(kLog, "Morvantide", 1, 5, nullptr);
  EXPECT_FALSE(Exists(kLog));
  EXPECT_EQ(ReadFile("/dev/pts/0"), "");
}

// The texts of the log's lines, stamps and line ends removed.
static std::vector<std::string> LogTexts(const std::string &log) {
  std::vector<std::string> texts;
  for (size_t pos = 0; pos < log.size();) {
    size_t end = log.find("\r\n", pos);
    if (end == std::string::npos || end < pos + 20) break;
    texts.push_back(log.substr(pos + 20, end - pos - 20));
    pos = end + 2;
  }
  return texts;
}

TEST_F(LogTest, FormattedLines) {
  SimSetLocalTime(2018, 1, 27, 21, 5, 9);
  WriteLogf("%d file%s found, %d file%s marked for Mvt processing.", 3, "s", 1, "");
  WriteLogf("  ...PMTPID=0x%4.4x, text '%s'", 0x1ff, "100% %s");
  EXPECT_EQ(ReadFile(kLog),
            "2018-01-27 21:05:09 3 files found, 1 file marked for Mvt processing.\r\n"
            "2018-01-27 21:05:09   ...PMTPID=0x01ff, text '100% %s'\r\n");
  EXPECT_NE(ReadFile("/dev/pts/0").find("  ...PMTPID=0x01ff, text '100% %s'\n"), std::string::npos);
}

// A line keeps 511 bytes, as the line buffers always cut it; a line with two
// whole box paths keeps them both, up to 1087 bytes.
TEST_F(LogTest, FormattedLinesAreCutWhereTheyAlwaysWere) {
  const std::string path(511, 'p'), other(511, 'q'), named = "Corrected file name '";
  struct Case {
    void (*log)(const char *format, ...);
    const char *format;
    std::string first, second, want;
  } cases[] = {
      {WriteLogf, "%s", std::string(510, 'a'), "", std::string(510, 'a')},
      {WriteLogf, "%s", std::string(511, 'a'), "", std::string(511, 'a')},
      {WriteLogf, "%s", std::string(512, 'a'), "", std::string(511, 'a')},
      {WriteLogf, "Missing INF '%s'", path, "", ("Missing INF '" + path + "'").substr(0, 511)},
      {WriteLogPathsf, "Corrected file name '%s' to '%s'", path, other,
       named + path + "' to '" + other + "'"},
      {WriteLogPathsf, "Corrected file name '%s' to '%s'", std::string(1100, 'a'), "",
       named + std::string(1087 - named.size(), 'a')},
  };
  for (const Case &c : cases) {
    WriteFile(kLog, "");
    c.log(c.format, c.first.c_str(), c.second.c_str());
    std::vector<std::string> texts = LogTexts(ReadFile(kLog));
    ASSERT_EQ(texts.size(), 1u) << c.format << " " << c.first.size();
    EXPECT_EQ(texts[0], c.want) << c.format << " " << c.first.size();
  }
}

// Each thread formats in a buffer of its own: two threads writing at once
// never log a line the other one formatted, nor one made of both.
TEST_F(LogTest, TwoThreadsFormatTheirOwnLines) {
  const int kLines = 300;
  auto writer = [](char name) {
    std::string filler(200, name);
    for (int i = 0; i < kLines; i++) WriteLogf("%c %d %s %d", name, i, filler.c_str(), i);
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();
  int next[2] = {0, 0};
  for (const std::string &text : LogTexts(ReadFile(kLog))) {
    ASSERT_TRUE(!text.empty() && (text[0] == 'a' || text[0] == 'b')) << text;
    int k = text[0] - 'a';
    char want[300];
    snprintf(want, sizeof want, "%c %d %s %d", text[0], next[k], std::string(200, text[0]).c_str(),
             next[k]);
    ASSERT_EQ(text, want);
    next[k]++;
  }
  EXPECT_EQ(next[0], kLines);
  EXPECT_EQ(next[1], kLines);
}

// "YYYY-MM-DD hh:mm:ss": digits where the stamp has digits.
static bool IsStamp(const std::string &s) {
  static const char kShape[] = "dddd-dd-dd dd:dd:dd";
  if (s.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < s.size(); i++) {
    if (kShape[i] == 'd' ? !isdigit((unsigned char)s[i]) : s[i] != kShape[i]) return false;
  }
  return true;
}

TEST_F(LogTest, TwoThreadsWriteWholeLines) {
  const int kLines = 300;
  auto writer = [](const char *text) {
    for (int i = 0; i < kLines; i++) WriteLog(text);
  };
  std::thread a(writer, "from the first thread, a line of some length");
  std::thread b(writer, "second");
  a.join();
  b.join();
  std::string text = ReadFile(kLog);
  int first = 0, second = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string one = text.substr(pos, end + 2 - pos);
    ASSERT_GE(one.size(), 22u) << one;
    std::string text = one.substr(20, one.size() - 22);
    ASSERT_TRUE(IsStamp(one.substr(0, 19)) && one[19] == ' ') << one;
    ASSERT_TRUE(text == "from the first thread, a line of some length" || text == "second") << one;
    (one.find("second") != std::string::npos ? second : first)++;
    pos = end + 2;
  }
  EXPECT_EQ(first, kLines);
  EXPECT_EQ(second, kLines);
}

TEST_F(LogTest, RemovedFolderLosesLaterLines) {
  WriteLog("before");
  ASSERT_TRUE(Exists(kLog));
  std::string cmd = "rm -rf '" + Host(kLogDir) + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  WriteLog("after");
  EXPECT_FALSE(Exists(kLogDir));
  // The console still shows it.
  EXPECT_NE(ReadFile("/dev/pts/0").find("after\n"), std::string::npos);
}

// Silenced, no line reaches a file or the console, the library's own log
// included; switched back on, the next line is written as ever.
TEST_F(LogTest, SilencedLinesTouchNoFile) {
  WriteFile(KWLIB_LOG_PATH, "");
  LogSilent = 1;
  WriteLog("never");
  LogEntryKWLibPrintf(1, "never %d", 1);
  PrintNet("never\n");
  LogSilent = 0;
  EXPECT_FALSE(Exists(kLog));
  EXPECT_EQ(ReadFile("/dev/pts/0"), "");
  EXPECT_EQ(ReadFile(KWLIB_LOG_PATH), "");
  WriteLog("again");
  EXPECT_NE(ReadFile(kLog).find("again\r\n"), std::string::npos);
  EXPECT_NE(ReadFile("/dev/pts/0").find("again\n"), std::string::npos);
}
