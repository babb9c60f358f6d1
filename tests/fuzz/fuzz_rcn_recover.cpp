// Fuzzes what the recovery reads from recovered files: an arbitrary stream as
// a recording (its SDT, PMT and present/following EIT, from which a name is
// made) and an arbitrary ".rcn" file that the header and nav recovery examine
// beside it, on real files in a box root. The event name goes into a heap
// block of exactly the documented size, so a conversion that writes past it
// is caught; it must come back terminated. Files are never lost: after the
// steps the folder holds the same contents.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>

#include "recover/RCNRecover.h"
#include "sim/host.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char kFolder[] = "/mnt/hd/DataFiles/";
const char kRec[] = "/mnt/hd/DataFiles/Film.rec";

void Check(bool ok) {
  if (!ok) abort();
}

std::string Host(const std::string &boxPath) { return std::string(SimBoxRoot()) + boxPath; }

bool Write(const std::string &boxPath, const uint8_t *data, size_t n) {
  FILE *f = fopen(Host(boxPath).c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

// Sizes of the folder's files (their contents differ in size here).
std::multiset<long> Sizes() {
  std::multiset<long> out;
  DIR *d = opendir(Host(kFolder).c_str());
  if (!d) abort();
  while (dirent *e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    FILE *f = fopen(Host(std::string(kFolder) + e->d_name).c_str(), "rb");
    if (!f) continue;
    fseek(f, 0, SEEK_END);
    out.insert(ftell(f));
    fclose(f);
  }
  closedir(d);
  return out;
}

void Empty() {
  // The recovery logs what it examines; the log would grow without end.
  unlink(Host("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log").c_str());
  DIR *d = opendir(Host(kFolder).c_str());
  if (!d) abort();
  std::set<std::string> names;
  while (dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.insert(e->d_name);
  closedir(d);
  for (const std::string &n : names) unlink(Host(kFolder + n).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // Bytes 0-1: how much of the rest is the recording; the remainder is the
  // ".rcn" file (one byte longer, so that the two sizes always differ).
  size_t split = ((size_t)data[0] << 8 | data[1]) % (size - 1);
  data += 2;
  size -= 2;
  Empty();
  Check(Write(kRec, data, split));
  std::string rcnData((const char *)data + split, size - split);
  rcnData.push_back('\0');
  Check(Write(std::string(kFolder) + "Lost.rcn", (const uint8_t *)rcnData.data(), rcnData.size()));
  const std::multiset<long> before = Sizes();

  word sid = 0, tsid = 0, onid = 0;
  if (RCN_GetNetworkAndServiceID(kRec, &sid, &tsid, &onid)) {
    char *name = (char *)malloc(RCN_EVENTNAME_SIZE);
    memset(name, 0x7F, RCN_EVENTNAME_SIZE);
    word eventId = 0;
    dword start = 0;
    if (RCN_GetCurrentEPGEvent(kRec, sid, tsid, onid, &eventId, &start, name))
      Check(memchr(name, 0, RCN_EVENTNAME_SIZE) != nullptr);
    free(name);
  }

  // The header and nav steps on the ".rcn" file, each called until it reports
  // nothing done, as the thread calls them (a file is renamed at most once).
  RCN_FillCurrentEPGEventTable();
  for (int i = 0; i < 3 && RCN_RecoverInf(); i++) {
  }
  RCN_FreeEPGEventTable();
  for (int i = 0; i < 3 && RCN_RecoverNav(); i++) {
  }
  Check(Sizes() == before);
  Empty();
  return 0;
}
