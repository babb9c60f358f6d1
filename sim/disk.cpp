// The TAP API's disk calls on R/mnt/hd: names below the disk root or relative
// to the plug-in's current TAP folder, file handles whose firmware records
// point to the file's box path, and folder searches with extension filters.
// Host errors become the firmware's results here; faults can be injected.
// No call passes a link: a disk from a receiver may hold links into the PC's
// own files, so a folder search lists a link as a link, and opening, entering
// or creating anything behind one fails.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/boxfile.h"
#include "sim/host.h"
#include "sim/sim_internal.h"

namespace {

constexpr const char *DISK_ROOT = "/mnt/hd";
constexpr size_t TYPEFILE_ALLOC = 256;   // the firmware's handle is larger than the part we model
constexpr size_t PATHRECORD_SIZE = 16;
constexpr size_t PATHTEXT_CAPACITY = 512;
constexpr size_t DIRRECORD_SIZE = 16;
constexpr size_t DIRRECORD_TEXT_OFFSET = 4;
constexpr size_t DIRTEXT_CAPACITY = 512;

struct OpenFile {
  int fd;
  uint64_t pos;
  std::string boxPath;
  void *pathRecord;
  char *pathText;
};

std::recursive_mutex diskMutex;
std::string curDir = DISK_ROOT;  // box path of the current TAP folder
std::map<TYPE_File *, OpenFile> &Files() {
  static std::map<TYPE_File *, OpenFile> m;
  return m;
}
std::vector<TYPE_FolderEntry> searchList;
size_t searchNext = 0;
// A firmware that follows links in its disk calls, as a receiver's may: for
// tests of the plug-in's own guards. Off unless a test switches it on.
bool followLinks = false;

// Folds "." and ".." and doubled slashes of an absolute box path below the disk
// root; ".." at the disk root stays there.
std::string Normalize(const std::string &path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = DISK_ROOT;
  for (auto &p : parts) out += "/" + p;
  return out;
}

const OpenFile *Lookup(TYPE_File *file, const char *call) {
  auto it = Files().find(file);
  if (it == Files().end()) {
    sim::Guest("%s(%p): not an open file handle", call, (void *)file);
    return nullptr;
  }
  return &it->second;
}

dword TfTimeOf(time_t utc) {
  int64_t local = (int64_t)utc + (int64_t)sim::tzMinutes * 60;
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t rest = local - days * 86400;
  int64_t mjd = days + 40587;
  if (mjd < 0) return 0;
  return (dword)(mjd << 16) | (dword)(rest / 3600) << 8 | (dword)(rest / 60 % 60);
}

bool ExtMatches(const std::string &name, const char *ext) {
  if (!ext || !strcmp(ext, "*") || !*ext) return true;
  std::string filter = ext;
  size_t i = 0;
  while (i <= filter.size()) {
    size_t j = filter.find('|', i);
    if (j == std::string::npos) j = filter.size();
    std::string alt = "." + filter.substr(i, j - i);
    if (alt.size() > 1 && name.size() > alt.size() &&
        name.compare(name.size() - alt.size(), alt.size(), alt) == 0)
      return true;
    i = j + 1;
  }
  return false;
}

void CloseAll() {
  for (auto &kv : Files()) {
    close(kv.second.fd);
    sim::LowFree(kv.second.pathText);
    sim::LowFree(kv.second.pathRecord);
    sim::LowFree(kv.first);
  }
  Files().clear();
}

}  // namespace

namespace sim {

bool TapToBoxPath(const char *name, std::string &boxPath) {
  if (!name || !*name) return false;
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  if (name[0] == '/') {
    boxPath = Normalize(name);
  } else {
    boxPath = Normalize(curDir.substr(strlen(DISK_ROOT)) + "/" + name);
  }
  return true;
}

std::string CurrentBoxDir() {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  return curDir;
}

void *TapDirRecord() {
  static void *record = [] {
    void *r = LowAlloc(DIRRECORD_SIZE);
    char *text = (char *)LowAlloc(DIRTEXT_CAPACITY);
    if (r && text) {
      strcpy(text, "/mnt/hd/");
      PutWordAt(r, DIRRECORD_TEXT_OFFSET, WordFromPtr(text));
    }
    return r;
  }();
  return record;
}

// The firmware writes the root as "/mnt/hd/" so that the part after "/mnt/hd"
// is never empty.
void SetTapDirText(const std::string &boxDir) {
  void *r = TapDirRecord();
  if (!r) return;
  char *text = (char *)PtrFromWord(GetWordAt(r, DIRRECORD_TEXT_OFFSET));
  if (!text) return;
  std::string t = boxDir == DISK_ROOT ? std::string("/mnt/hd/") : boxDir;
  size_t n = std::min(t.size(), DIRTEXT_CAPACITY - 1);
  memcpy(text, t.data(), n);
  text[n] = '\0';
}

void ResetDisk() {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  followLinks = false;
  CloseAll();
  curDir = DISK_ROOT;
  SetTapDirText(curDir);
  searchList.clear();
  searchNext = 0;
}

}  // namespace sim

void SimSetDiskFollowsLinks(bool follow) {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  followLinks = follow;
}

size_t SimOpenFileCount(void) {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  return Files().size();
}

std::string SimCurrentDir(void) {
  std::string d = sim::CurrentBoxDir();
  return d == DISK_ROOT ? std::string("/") : d.substr(strlen(DISK_ROOT));
}

extern "C" {

dword TAP_Hdd_ChangeDir(const char *dir) {
  std::string target;
  if (!sim::TapToBoxPath(dir, target)) return 0;
  if (sim::FaultHit("changedir")) return 0;
  sim::FirmwareHostCalls firmware;
  struct stat st;
  if (followLinks ? stat(sim::HostPath(target).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)
                  : !BoxIsRealFolder(target.c_str()))
    return 0;
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  curDir = target;
  sim::SetTapDirText(curDir);
  return 1;
}

int TAP_Hdd_Exist(const char *name) {
  std::string p;
  if (!sim::TapToBoxPath(name, p)) return 0;
  if (p == DISK_ROOT) return 1;
  sim::FirmwareHostCalls firmware;
  struct stat st;
  if (followLinks) return lstat(sim::HostPath(p).c_str(), &st) == 0 ? 1 : 0;
  return BoxFileId(p.c_str(), nullptr, nullptr);
}

// A file is created empty; an existing file is never truncated (1). A folder
// that already exists counts as created.
dword TAP_Hdd_Create(const char *name, byte attr) {
  std::string p;
  if (!sim::TapToBoxPath(name, p) || p == DISK_ROOT) return 1;
  if (sim::FaultHit("create")) return 1;
  const char *last;
  int dir = BoxOpenFolderOf(p.c_str(), &last);
  if (dir < 0) return 1;
  int result = 1;
  if (attr == ATTR_FOLDER) {
    struct stat st;
    if (mkdirat(dir, last, 0777) == 0)
      result = 0;
    else if (errno == EEXIST && fstatat(dir, last, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      result = 0;
  } else {
    if (attr != ATTR_NORMAL) sim::Guest("TAP_Hdd_Create(\"%s\", 0x%02X): unknown attribute, making a file", name, attr);
    int fd = openat(dir, last, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      result = 0;
    }
  }
  close(dir);
  return result;
}

// Deletes a file or an empty folder; 0 on success.
int TAP_Hdd_Delete(const char *name) {
  std::string p;
  if (!sim::TapToBoxPath(name, p) || p == DISK_ROOT) return 1;
  if (sim::FaultHit("delete")) return 1;
  const char *last;
  int dir = BoxOpenFolderOf(p.c_str(), &last);
  if (dir < 0) return 1;
  struct stat st;
  int result = 1;
  if (fstatat(dir, last, &st, AT_SYMLINK_NOFOLLOW) == 0)
    result = unlinkat(dir, last, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 ? 0 : 1;
  close(dir);
  return result;
}

TYPE_File *TAP_Hdd_Fopen(const char *name) {
  std::string p;
  if (!sim::TapToBoxPath(name, p)) return nullptr;
  if (sim::FaultHit("fopen")) return nullptr;
  sim::FirmwareHostCalls firmware;
  int fd = -1;
  if (followLinks) {
    struct stat st;
    std::string host = sim::HostPath(p);
    if (stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      fd = open(host.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    }
  } else {
    fd = BoxOpenRegular(p.c_str(), O_RDWR);
    if (fd < 0 && errno == EACCES) fd = BoxOpenRegular(p.c_str(), O_RDONLY);
  }
  if (fd < 0) return nullptr;
  TYPE_File *f = (TYPE_File *)sim::LowAlloc(TYPEFILE_ALLOC);
  void *rec = sim::LowAlloc(PATHRECORD_SIZE);
  char *text = sim::LowStrdup(p.c_str(), PATHTEXT_CAPACITY);
  if (!f || !rec || !text) {
    sim::LowFree(f);
    sim::LowFree(rec);
    sim::LowFree(text);
    close(fd);
    return nullptr;
  }
  PutWordAt(rec, PATHRECORD_PATH_OFFSET, WordFromPtr(text));
  PutWordAt(f, TYPEFILE_PATHRECORD_OFFSET, WordFromPtr(rec));
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  Files()[f] = OpenFile{fd, 0, p, rec, text};
  return f;
}

dword TAP_Hdd_Fread(void *buf, dword blockSize, dword blocks, TYPE_File *file) {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  const OpenFile *cf = Lookup(file, "TAP_Hdd_Fread");
  if (!cf || !buf || !blockSize || !blocks) return 0;
  OpenFile &of = Files()[file];
  if (sim::FaultHit("fread")) return 0;
  uint64_t want = (uint64_t)blockSize * blocks, got = 0;
  while (got < want) {
    ssize_t n = pread(of.fd, (byte *)buf + got, want - got, (off_t)(of.pos + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (uint64_t)n;
  }
  of.pos += got;
  return (dword)(got / blockSize);
}

dword TAP_Hdd_Fwrite(const void *buf, dword blockSize, dword blocks, TYPE_File *file) {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  const OpenFile *cf = Lookup(file, "TAP_Hdd_Fwrite");
  if (!cf || !buf || !blockSize || !blocks) return 0;
  OpenFile &of = Files()[file];
  if (sim::FaultHit("fwrite")) return 0;  // disk full: nothing written
  uint64_t want = (uint64_t)blockSize * blocks, put = 0;
  while (put < want) {
    ssize_t n = pwrite(of.fd, (const byte *)buf + put, want - put, (off_t)(of.pos + put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    put += (uint64_t)n;
  }
  of.pos += put;
  return (dword)(put / blockSize);
}

// A position before the start is refused and leaves the position unchanged.
dword TAP_Hdd_Fseek(TYPE_File *file, long pos, int where) {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  const OpenFile *cf = Lookup(file, "TAP_Hdd_Fseek");
  if (!cf) return 0;
  OpenFile &of = Files()[file];
  int64_t base;
  switch (where) {
    case SEEK_SET_TAP: base = 0; break;
    case SEEK_CUR_TAP: base = (int64_t)of.pos; break;
    case SEEK_END_TAP: {
      struct stat st;
      base = fstat(of.fd, &st) == 0 ? (int64_t)st.st_size : 0;
      break;
    }
    default:
      sim::Guest("TAP_Hdd_Fseek(%p, %ld, %d): bad origin", (void *)file, pos, where);
      return (dword)of.pos;
  }
  int64_t target = base + pos;
  if (target >= 0 && !sim::FaultHit("fseek")) of.pos = (uint64_t)target;
  return (dword)of.pos;
}

dword TAP_Hdd_Flen(TYPE_File *file) {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  const OpenFile *of = Lookup(file, "TAP_Hdd_Flen");
  if (!of) return 0;
  struct stat st;
  return fstat(of->fd, &st) == 0 ? (dword)st.st_size : 0;
}

dword TAP_Hdd_Ftell(TYPE_File *file) {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  const OpenFile *of = Lookup(file, "TAP_Hdd_Ftell");
  return of ? (dword)of->pos : 0;
}

void TAP_Hdd_Fclose(TYPE_File *file) {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  const OpenFile *cf = Lookup(file, "TAP_Hdd_Fclose");
  if (!cf) return;
  OpenFile of = *cf;
  Files().erase(file);
  close(of.fd);
  sim::LowFree(of.pathText);
  sim::LowFree(of.pathRecord);
  sim::LowFree(file);
}

// Entries are sorted by name; "." and ".." are never returned.
dword TAP_Hdd_FindFirst(TYPE_FolderEntry *entry, const char *ext) {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  searchList.clear();
  searchNext = 0;
  if (sim::FaultHit("findfirst")) return 0;
  int dirFd = followLinks ? open(sim::HostPath(curDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                          : BoxOpenFolder(curDir.c_str());
  if (dirFd < 0) return 0;
  DIR *d = fdopendir(dirFd);
  if (!d) {
    close(dirFd);
    return 0;
  }
  std::vector<std::string> names;
  while (dirent *de = readdir(d)) {
    if (!strcmp(de->d_name, ".") || !strcmp(de->d_name, "..")) continue;
    names.push_back(de->d_name);
  }
  std::sort(names.begin(), names.end());
  for (auto &n : names) {
    // A link is what it is, not what it points to.
    struct stat st;
    if (fstatat(dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (followLinks && S_ISLNK(st.st_mode)) fstatat(dirfd(d), n.c_str(), &st, 0);
    bool folder = S_ISDIR(st.st_mode);
    if (!folder && !ExtMatches(n, ext)) continue;
    TYPE_FolderEntry e;
    memset(&e, 0, sizeof e);
    size_t len = std::min(n.size(), sizeof e.name - 1);
    memcpy(e.name, n.data(), len);
    e.attr = folder ? (byte)ATTR_FOLDER : S_ISLNK(st.st_mode) ? SIM_ATTR_LINK : (byte)ATTR_NORMAL;
    e.mtime = TfTimeOf(st.st_mtime);
    e.size = folder ? 0 : (uint64_t)st.st_size;
    searchList.push_back(e);
  }
  closedir(d);
  if (searchList.empty()) return 0;
  if (entry) *entry = searchList[0];
  searchNext = 1;
  return (dword)searchList.size();
}

dword TAP_Hdd_FindNext(TYPE_FolderEntry *entry) {
  std::lock_guard<std::recursive_mutex> lock(diskMutex);
  if (searchNext >= searchList.size()) return 0;
  if (entry) *entry = searchList[searchNext];
  searchNext++;
  return 1;
}

}  // extern "C"
