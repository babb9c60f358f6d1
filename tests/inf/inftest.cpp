// Helpers of the reconstruction tests; see inftest.h.
#include "tests/inf/inftest.h"

#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <utime.h>

#include <fstream>

namespace inftest {

// Gives the tests independent ways to compute expected values and to prepare files. The Le readers
// assemble little-endian header fields byte by byte, and UnixTime feeds Tf, which packs a date
// into the header's time format. RunTsmod builds one quoted shell command and passes back its
// output, while PcrSpan scans a transport stream for clock values. The fixture creates the log
// folder in SetUp, which has to run before a parser logs and Log reads the result.
uint16_t Le16(const uint8_t *b) { return (uint16_t)(b[0] | (b[1] << 8)); }
uint32_t Le32(const uint8_t *b) {
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
// A field that does not fit inside the string reads as 0, so a truncated file looks the same as a
// stored zero.
uint16_t Le16(const std::string &b, size_t off) {
  return off + 2 <= b.size() ? Le16((const uint8_t *)b.data() + off) : 0;
}
uint32_t Le32(const std::string &b, size_t off) {
  return off + 4 <= b.size() ? Le32((const uint8_t *)b.data() + off) : 0;
}

long UnixTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return (long)timegm(&t);
}

uint32_t Tf(int year, int month, int day, int hour, int minute) {
  long days = UnixTime(year, month, day, 0, 0, 0) / 86400;
  // 40587 is the Modified Julian Date of 1 January 1970. For 22 December 2026 the day count is
  // 20809, giving MJD 61396; with 20:15 the result is 0xEFD4140F.
  return (uint32_t)(days + 40587) << 16 | (uint32_t)hour << 8 | (uint32_t)minute;
}

std::string RecBox(const std::string &name) { return "/mnt/hd/DataFiles/" + name; }

static std::string Quote(const std::string &s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string RunTsmod(const std::string &in, const std::string &out,
                     const std::vector<std::string> &args, bool *ok) {
  std::string cmd = Quote(TSMOD_PATH) + " " + Quote(in) + " " + Quote(out);
  for (const std::string &a : args) cmd += " " + Quote(a);
  *ok = false;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string text;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) text += buf;
  int rc = pclose(p);
  *ok = WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
  // Output of a failed run is dropped, so partial text cannot be taken for a result.
  return *ok ? text : "";
}

bool PcrSpan(const std::string &hostPath, int unit, uint32_t *first, uint32_t *last) {
  std::ifstream f(hostPath, std::ios::binary);
  std::vector<char> u(unit);
  int prefix = unit - 188;
  bool any = false;
  while (f.read(u.data(), unit)) {
    const uint8_t *p = (const uint8_t *)u.data() + prefix;
    // A PCR needs the sync byte, the adaptation field flag, a nonzero field length and the PCR
    // flag. The length is tested before the flags byte, which exists only when it is nonzero.
    if (p[0] != 0x47 || !(p[3] & 0x20) || p[4] == 0 || !(p[5] & 0x10)) continue;
    uint32_t top = (uint32_t)p[6] << 24 | (uint32_t)p[7] << 16 | (uint32_t)p[8] << 8 | p[9];
    // Dropping the lowest bit of the 90 kHz base leaves 45 ticks per millisecond: 90000 becomes
    // 2000 ms.
    uint32_t ms = top / 45;
    if (!any) *first = ms;
    *last = ms;
    any = true;
  }
  return any;
}

void InfTest::SetUp() { ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Morvantide")); }

std::string InfTest::Log() const {
  return box.ReadFile("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log");
}

bool InfTest::SetFileTime(const std::string &hostPath, long unixTime) {
  struct utimbuf t;
  t.actime = t.modtime = (time_t)unixTime;
  return utime(hostPath.c_str(), &t) == 0;
}

}  // namespace inftest
