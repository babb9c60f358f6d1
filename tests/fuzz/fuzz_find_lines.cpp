// Fuzzes the reading of the lines find prints: arbitrary lines, half of them
// behind the searched folder's host path, taken as the file list takes them.
// A taken line is the box path of a recording directly below the folder's
// tree, fits its buffer and ends in ".rec" or ".mpg"; a line not taken is
// left alone.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/FileList.h"
#include "platform/boxpath.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr char kFolder[] = "/mnt/hd/DataFiles";
constexpr size_t kLineSize = HOST_PATH_SIZE;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static char host[HOST_PATH_SIZE];
  static size_t hostLength = BoxPath(kFolder, host, sizeof host) ? strlen(host) : 0;
  if (!hostLength) abort();
  if (size < 1) return 0;
  // As BuildFileList holds a line: a C string without its line feed.
  std::string line = (data[0] & 1) ? std::string(host) : std::string();
  line.append((const char *)data + 1, size - 1);
  line = line.substr(0, line.find('\0'));
  if (line.size() >= kLineSize) return 0;
  static char buffer[kLineSize + 16];
  memset(buffer, 0x5A, sizeof buffer);
  memcpy(buffer, line.c_str(), line.size() + 1);
  const size_t room = (data[0] & 2) ? BOX_PATH_SIZE : 64;

  int taken = FileListTakeLine(buffer, room, kFolder);
  for (size_t i = kLineSize; i < sizeof buffer; i++) FuzzCheck(buffer[i] == 0x5A);
  if (!taken) {
    FuzzCheck(line == buffer);
    return 0;
  }
  const std::string path = buffer;
  FuzzCheck(path.size() < room);
  FuzzCheck(path.compare(0, sizeof kFolder, std::string(kFolder) + "/") == 0);
  FuzzCheck(line.compare(0, hostLength + 1, std::string(host) + "/") == 0);
  FuzzCheck(path.substr(sizeof kFolder - 1) == line.substr(hostLength));
  const std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  FuzzCheck(ending == ".rec" || ending == ".mpg");
  size_t slash = path.rfind('/');
  FuzzCheck(slash == std::string::npos || slash == 0 || path[slash - 1] != '-');
  return 0;
}
