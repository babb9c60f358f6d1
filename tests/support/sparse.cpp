// Sparse test files with explicit 64-bit calls; see sparse.h.
#include "tests/support/sparse.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "tests/support/boxhost.h"

namespace sparse {

bool Write(const std::string &hostPath, uint64_t size, const std::vector<Piece> &pieces) {
  int fd = open64(hostPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) return false;
  // Setting the size before any data is written leaves holes wherever no piece lands.
  bool ok = ftruncate64(fd, (off64_t)size) == 0;
  for (const Piece &p : pieces) {
    // A piece reaching past the size is refused, because writing it would lengthen the file. After
    // the first failure the remaining pieces are skipped.
    ok = ok && p.at + p.bytes.size() <= size &&
         pwrite64(fd, p.bytes.data(), p.bytes.size(), (off64_t)p.at) == (ssize_t)p.bytes.size();
  }
  // The close comes first in the condition so that the descriptor is released even when a write
  // failed.
  return close(fd) == 0 && ok;
}

int64_t Size(const std::string &hostPath) {
  struct stat64 st;
  return lstat64(hostPath.c_str(), &st) == 0 ? (int64_t)st.st_size : -1;
}

int64_t ModTime(const std::string &hostPath) {
  struct stat64 st;
  return lstat64(hostPath.c_str(), &st) == 0 ? (int64_t)st.st_mtime : -1;
}

std::vector<uint8_t> ReadAt(const std::string &hostPath, uint64_t at, size_t n) {
  std::vector<uint8_t> out(n);
  int fd = open64(hostPath.c_str(), O_RDONLY);
  if (fd < 0) return {};
  ssize_t got = pread64(fd, out.data(), n, (off64_t)at);
  close(fd);
  // Trims the buffer to what was read: asking for 100 bytes with 30 left returns 30, and an error
  // returns none.
  out.resize(got > 0 ? (size_t)got : 0);
  return out;
}

MemoryFolder::MemoryFolder() {
  constexpr long kTmpfsMagic = 0x01021994;  // f_type of tmpfs (linux/magic.h)
  struct statfs fs;
  if (statfs("/dev/shm", &fs) != 0 || (long)fs.f_type != kTmpfsMagic) return;
  char tmpl[] = "/dev/shm/morvantide-XXXXXX";
  if (mkdtemp(tmpl)) path_ = tmpl;
}

MemoryFolder::~MemoryFolder() {
  // An empty path means the constructor made no folder, so there is nothing to remove.
  if (!path_.empty()) RemoveTree(path_);
}

}  // namespace sparse
