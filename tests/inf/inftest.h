// Helpers of the reconstruction tests: a box root with the log folder, header
// field readers, TF times from calendar dates, and recordings made by ffmpeg
// and changed by tsmod.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/support/boxhost.h"
#include "tests/support/tswriter.h"

namespace inftest {

uint16_t Le16(const std::string &b, size_t off);
uint32_t Le32(const std::string &b, size_t off);
uint16_t Le16(const uint8_t *b);
uint32_t Le32(const uint8_t *b);

// TF time of a UTC calendar time, computed with the C library's calendar.
uint32_t Tf(int year, int month, int day, int hour, int minute);
// Unix seconds of a UTC calendar time.
long UnixTime(int year, int month, int day, int hour, int minute, int second);

// The box path of a recording in the recordings folder.
std::string RecBox(const std::string &name);

// Runs tsmod on a host file into a host file; the tool's stdout, or "" with
// *ok false when it failed.
std::string RunTsmod(const std::string &in, const std::string &out,
                     const std::vector<std::string> &args, bool *ok);

// First and last PCR (milliseconds, top 32 bits of the base / 45) of a whole
// file of unit-byte units; false when there is none.
bool PcrSpan(const std::string &hostPath, int unit, uint32_t *first, uint32_t *last);

// Fixture: a fresh box root with the program's log folder.
class InfTest : public BoxHostTest {
 protected:
  void SetUp() override;
  std::string Log() const;  // the program log so far
  // Sets a host file's modification time (UTC seconds).
  static bool SetFileTime(const std::string &hostPath, long unixTime);
};

}  // namespace inftest
