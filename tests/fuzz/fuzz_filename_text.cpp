// Fuzzes the name part of the file-name repair from memory, for a firmware
// with 8-bit names and one with UTF-8 names (bit 0 of the first byte; bits
// 1-2 pick the extension). The whole repair with its renames is fuzzed on
// real files by fuzz_filename; this one checks the names alone, fast: no
// empty, dot or new hidden name, a recording keeps its extension, the result
// is bounded and terminated, and a repaired name needs no second repair.
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "lib/hdd/hdd.h"
#include "lib/recheader/recheader.h"
#include "lib/text/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool EndsWith(const std::string &s, const std::string &e) {
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// The repair into a heap block of exactly the documented size, so that a
// write past it is caught; the result must be terminated inside it.
int Repair(const std::string &name, int utf8, std::string *out) {
  char *repaired = (char *)malloc(HDD_REPAIRED_NAME_SIZE);
  FuzzCheck(repaired != nullptr);
  int r = HDD_RepairFileName(name.c_str(), utf8, repaired);
  FuzzCheck(memchr(repaired, 0, HDD_REPAIRED_NAME_SIZE) != nullptr);
  *out = repaired;
  free(repaired);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static const char *const kExt[] = {"", ".rec", ".mpg", ".ts"};
  const int utf8 = data[0] & 1;
  // Longer than a path: the repair must refuse what it cannot hold.
  std::string name;
  for (size_t i = 1; i < size && name.size() < 600; i++)
    if (data[i] != 0 && data[i] != '/') name.push_back((char)data[i]);
  name += kExt[(data[0] >> 1) & 3];
  if (name.empty()) return 0;

  std::string fixed;
  const int r = Repair(name, utf8, &fixed);
  FuzzCheck(r >= 0 && r <= 2);
  if (r == 0) return 0;
  if (r == 1) {
    FuzzCheck(fixed == name);
    return 0;
  }
  FuzzCheck(fixed != name);
  FuzzCheck(!fixed.empty() && fixed != "." && fixed != "..");
  FuzzCheck(fixed[0] != '.' || name[0] == '.');
  FuzzCheck(fixed.compare(0, 11, "__temprec__") != 0);
  FuzzCheck(fixed.size() <= NAME_MAX);
  FuzzCheck(HDD_isAcceptableRepair(name.c_str(), fixed.c_str()) == 1);
  const bool isRec = HDD_isRecFileName(name.c_str());
  FuzzCheck(HDD_isRecFileName(fixed.c_str()) == isRec);
  if (isRec) {
    const std::string ext = name.substr(name.rfind('.'));
    FuzzCheck(EndsWith(fixed, ext) && fixed.size() > ext.size());
  }
  // The 8-bit cleaning stops after its limit, inside one character at most.
  if (!utf8) FuzzCheck(fixed.size() <= VALID_FILENAME_MAX_OUT + 3);
  // A repaired name is valid: the next run leaves it.
  std::string again;
  FuzzCheck(Repair(fixed, utf8, &again) == 1 && again == fixed);
  return 0;
}
