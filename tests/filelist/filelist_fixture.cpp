/*
 * Builds a fake box disk for the file list tests and reads back what a pass left there. SetUp
 * makes the folders and the find link and resets the program's global settings. A test then writes
 * recordings with headers from MakeInf and TFTime, runs the builder, and reads the process list,
 * the log and the header's scan flags. ClearDisk lets one test run several cases in turn.
 */
#include "tests/filelist/filelist_fixture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "app/Morvantide.h"
#include "app/Settings.h"
#include "lib/recheader/recheader.h"

// Lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12. The string
// must already reach to at + 4.
static void PutLE32(std::string &s, size_t at, dword v) {
  for (int i = 0; i < 4; i++) s[at + i] = (char)(byte)(v >> (8 * i));
}

std::string MakeInf(const InfSpec &spec) {
  std::string s(INF_SIZE, '\0');
  s[INF_SCANFLAGS] = (char)spec.scanFlags;
  s[INF_CRYPTFLAGS] = (char)spec.crypt;
  s[INF_FLAGS2] = (char)spec.flags2;
  s[INF_CIPLUSFLAG] = (char)spec.ciPlus;
  s[INF_SERVICETYPE] = (char)spec.serviceType;
  PutLE32(s, INF_STARTTIME, spec.startTime);
  return s;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
  // January and February count as the end of the previous year, so a leap day is the last day of
  // its year.
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // For 2024-03-01: era 5, yoe 24, doy 0, so doe = 8760 + 6 - 0 + 0 = 8766, and the result is
  // 730485 + 8766 - 719468 = 19783.
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

dword TFTime(int year, int month, int day, int hour, int minute) {
  // 40587 is the Modified Julian Date of 1970-01-01. The day goes in the upper 16 bits, then a
  // byte each for hour and minute: 2024-03-01 gives day 60370.
  long mjd = DaysFromCivil(year, month, day) + 40587;
  return (dword)(mjd * 65536 + hour * 256 + minute);
}

// The PC's busybox, which stands in for the box's.
static std::string FindBusybox() {
  const char *path = getenv("PATH");
  std::string dirs = std::string(path ? path : "") + ":/usr/bin:/bin";
  std::stringstream ss(dirs);
  std::string d;
  while (std::getline(ss, d, ':')) {
    std::string cand = d + "/busybox";
    if (!d.empty() && access(cand.c_str(), X_OK) == 0) return cand;
  }
  return "";
}

void FileListTest::SetUp() {
  // What start-up leaves behind: the find link and the tmp folder.
  std::string busybox = FindBusybox();
  ASSERT_FALSE(busybox.empty()) << "busybox is needed";
  ASSERT_TRUE(box.MakeDir("/bin"));
  // Busybox picks its applet by the name it is called with, so the link alone makes it find.
  ASSERT_EQ(symlink(busybox.c_str(), box.Host("/bin/find").c_str()), 0);
  // The log's folder, which the program makes once per load.
  ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Morvantide"));

  RemoveOrphanedFiles = 1;
  FixFileNames = 1;
  StateDebug = 0;
  QuorrelEnabled = 0;
  TrimwellEnabled = 0;
  TrimwellAvail = 0;
  SuppressOSD = 0;
  // Non-zero junk in the three counters shows up a pass that doesn't set them.
  NrOfFilesToProcess = -1;
  TotalFileSize = 12345;
  FileSizeProcessed = 777;
}

void FileListTest::ClearDisk() {
  ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd/DataFiles")));
  ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles"));
  // Without this, LogLines would still return the previous case's lines.
  unlink(box.Host("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log").c_str());
}

// A separator at the end adds no empty last line, but empty lines in between stay: "a\n\nb\n"
// gives "a", "", "b".
static std::vector<std::string> SplitLines(const std::string &text, const char *sep) {
  std::vector<std::string> out;
  size_t pos = 0, n = strlen(sep);
  while (pos < text.size()) {
    size_t e = text.find(sep, pos);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(pos, e - pos));
    pos = e + n;
  }
  return out;
}

std::vector<std::string> FileListTest::ProcessList() const {
  return SplitLines(box.ReadFile("/mnt/hd/tmp/MvtFileListProcess.txt"), "\n");
}

std::vector<std::string> FileListTest::LogLines() const {
  std::vector<std::string> out;
  for (const std::string &l :
       SplitLines(box.ReadFile("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log"), "\r\n")) {
    // "yyyy-mm-dd hh:mm:ss " in front of every text
    out.push_back(l.size() >= 20 ? l.substr(20) : l);
  }
  return out;
}

std::vector<std::string> Matching(const std::vector<std::string> &lines, const std::string &text) {
  std::vector<std::string> out;
  for (const std::string &l : lines) {
    if (l.find(text) != std::string::npos) out.push_back(l);
  }
  return out;
}

int FileListTest::ScanFlagsOf(const std::string &recBoxPath) const {
  std::string inf = box.ReadFile(recBoxPath + ".inf");
  if (inf.size() <= INF_SCANFLAGS) return -1;
  // The byte cast keeps flags from 0x80 up positive, so 0xFF can't be mistaken for the -1 of a too
  // short header.
  return (byte)inf[INF_SCANFLAGS];
}

void FileListTest::SetFileTime(const std::string &boxPath, long seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // Sets a symlink's own time, not its target's, matching the lstat in FileTime.
  ASSERT_EQ(utimensat(AT_FDCWD, box.Host(boxPath).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

long FileListTest::FileTime(const std::string &boxPath) const {
  struct stat st;
  if (lstat(box.Host(boxPath).c_str(), &st) != 0) return -1;
  return (long)st.st_mtime;
}
