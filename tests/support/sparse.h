// Sparse recordings larger than 2 and 4 GiB: real bytes only where a test puts
// them, holes elsewhere that read as zeros and take no disk space. The files
// are made and examined with the explicit 64-bit calls, so that the test side
// works whatever offset size the code under test was built with.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace sparse {

constexpr uint64_t kGiB = 1ull << 30;

// Bytes placed at a file offset.
struct Piece {
  uint64_t at;
  std::vector<uint8_t> bytes;
};

// Creates (or replaces) the host file with exactly size bytes holding every
// piece at its offset, creating no folders; false on any failure or a piece
// that does not fit.
bool Write(const std::string &hostPath, uint64_t size, const std::vector<Piece> &pieces);

// Size of the host file without following links; -1 when it cannot be examined.
int64_t Size(const std::string &hostPath);

// Modification time (Unix seconds) without following links; -1 when it cannot
// be examined.
int64_t ModTime(const std::string &hostPath);

// n bytes at offset at (fewer at the end of the file, none when it cannot be
// read).
std::vector<uint8_t> ReadAt(const std::string &hostPath, uint64_t at, size_t n);

// A folder for sparse files that are read whole: holes on a disk file system
// read at a few hundred MB/s, on a memory file system at memory speed. The
// folder lies below /dev/shm when that is a memory file system; path() is ""
// when there is none (the test then uses its own folder). The folder and
// everything in it are removed on destruction.
class MemoryFolder {
 public:
  MemoryFolder();
  ~MemoryFolder();
  MemoryFolder(const MemoryFolder &) = delete;
  MemoryFolder &operator=(const MemoryFolder &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace sparse
