// Fuzzes the file-name repair on real files: a recording (or another file)
// with an arbitrary name and its sidecars in the recordings folder of a box
// root. Built twice, for a firmware with 8-bit names and (fuzz_filename_fw)
// one with UTF-8 names. Whatever the name, every file keeps its content under
// some name, a recording stays a recording of the same kind with its header
// and cut list beside it, no empty, dot or new hidden name appears, and a
// repaired name needs no second repair.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "lib/hdd/hdd.h"
#include "lib/recheader/recheader.h"
#include "sim/host.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char kFolder[] = "/mnt/hd/DataFiles/";

void Check(bool ok) {
  if (!ok) abort();
}

std::string Host(const std::string &boxPath) { return std::string(SimBoxRoot()) + boxPath; }

bool Write(const std::string &boxPath, const std::string &data) {
  FILE *f = fopen(Host(boxPath).c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

std::string Read(const std::string &name) {
  std::string out;
  FILE *f = fopen(Host(kFolder + name).c_str(), "rb");
  if (!f) return out;
  char b[64];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
  fclose(f);
  return out;
}

// Name -> content of every file in the folder.
std::map<std::string, std::string> Folder() {
  std::map<std::string, std::string> out;
  DIR *d = opendir(Host(kFolder).c_str());
  if (!d) abort();
  while (dirent *e = readdir(d)) {
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out[e->d_name] = Read(e->d_name);
  }
  closedir(d);
  return out;
}

void Empty() {
  for (const auto &kv : Folder()) unlink(Host(kFolder + kv.first).c_str());
}

bool EndsWith(const std::string &s, const std::string &e) {
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // Byte 0: which extension the name gets (none, ".rec", ".mpg", ".ts").
  static const char *const kExt[] = {"", ".rec", ".mpg", ".ts"};
  std::string name;
  for (size_t i = 1; i < size && name.size() < 200; i++)
    if (data[i] != 0 && data[i] != '/') name.push_back((char)data[i]);
  name += kExt[data[0] & 3];
  if (name.empty() || name == "." || name == "..") return 0;
  const bool isRec = HDD_isRecFileName(name.c_str());
  const std::string ext = isRec ? name.substr(name.rfind('.')) : "";
  const std::string stem = isRec ? name.substr(0, name.size() - ext.size()) : name;
  if (isRec && (stem.empty() || stem == "." || stem == "..")) return 0;

  Empty();
  if (!Write(kFolder + name, "recording")) return 0;
  if (isRec) {
    Check(Write(kFolder + name + ".inf", "header"));
    Check(Write(kFolder + stem + ".cut", "cut list"));
  }
  const std::map<std::string, std::string> before = Folder();

  char *path = (char *)malloc(512);
  snprintf(path, 512, "%s%s", kFolder, name.c_str());
  int fixed = FixInvalidFileName(path);
  const std::string now(path);
  Check(now.compare(0, strlen(kFolder), kFolder) == 0);
  const std::string newName = now.substr(strlen(kFolder));

  // Every content still there once, the recording under the name returned.
  const std::map<std::string, std::string> after = Folder();
  // FUZZ_SHOW_NAMES=1 shows what a crashing input did, bytes escaped.
  if (getenv("FUZZ_SHOW_NAMES")) {
    auto shown = [](const std::string &t) {
      std::string o;
      for (unsigned char c : t) {
        char b[8];
        snprintf(b, sizeof b, c < 0x20 || c >= 0x7F ? "\\x%02x" : "%c", c);
        o += b;
      }
      return o;
    };
    fprintf(stderr, "%d '%s' -> '%s'\n", fixed, shown(name).c_str(), shown(newName).c_str());
    for (const auto &kv : after) fprintf(stderr, "  '%s' %s\n", shown(kv.first).c_str(), kv.second.c_str());
  }
  Check(after.size() == before.size());
  std::multiset<std::string> a, b;
  for (const auto &kv : before) b.insert(kv.second);
  for (const auto &kv : after) a.insert(kv.second);
  Check(a == b);
  Check(after.count(newName) && after.at(newName) == "recording");
  Check(!newName.empty() && newName != "." && newName != "..");
  Check(newName[0] != '.' || name[0] == '.');
  if (newName != name) Check(fixed == 1);
  if (isRec) {
    Check(EndsWith(newName, ext) && newName.size() > ext.size());
    const std::string newStem = newName.substr(0, newName.size() - ext.size());
    Check(after.count(newName + ".inf") && after.at(newName + ".inf") == "header");
    Check(after.count(newStem + ".cut") && after.at(newStem + ".cut") == "cut list");
  }
  // A repaired name is valid: the next run leaves it.
  if (fixed) {
    Check(FixInvalidFileName(path) == 1);
    Check(now == path);
  }
  free(path);
  Empty();
  return 0;
}
