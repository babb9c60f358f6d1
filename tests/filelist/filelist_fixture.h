// A temporary box root with the busybox find link, headers built byte by byte
// at their named offsets, and readers for the process list and the log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tap.h"
#include "tests/support/boxhost.h"

// Fields of a test header; everything else stays zero.
struct InfSpec {
  byte crypt = 0;
  byte scanFlags = 0;
  byte serviceType = 0;  // 1 radio
  byte ciPlus = 0;
  dword startTime = 0;   // TF time
  byte flags2 = 0;
};
std::string MakeInf(const InfSpec &spec);

// Days since 1970-01-01 of a civil date.
long DaysFromCivil(int y, int m, int d);
// The TF time of a date and time.
dword TFTime(int year, int month, int day, int hour, int minute);

class FileListTest : public BoxHostTest {
 protected:
  void SetUp() override;
  void Put(const std::string &boxPath, const std::string &data = "x") {
    ASSERT_TRUE(box.WriteFile(boxPath, data)) << boxPath;
  }
  std::string Get(const std::string &boxPath) const { return box.ReadFile(boxPath); }
  bool Exists(const std::string &boxPath) const { return box.Exists(boxPath); }
  // Empties /mnt/hd/DataFiles and the log.
  void ClearDisk();
  // The process list as lines without their line feeds.
  std::vector<std::string> ProcessList() const;
  // The log's texts (time stamps and CR LF removed).
  std::vector<std::string> LogLines() const;
  // The scan-flag byte of a recording's header; -1 when unreadable.
  int ScanFlagsOf(const std::string &recBoxPath) const;
  // Sets a box file's modification time (Unix seconds).
  void SetFileTime(const std::string &boxPath, long seconds);
  long FileTime(const std::string &boxPath) const;
};

// The log lines that contain text.
std::vector<std::string> Matching(const std::vector<std::string> &lines, const std::string &text);
