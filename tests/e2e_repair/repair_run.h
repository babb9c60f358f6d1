// Runs of scripts/repair-disk on real folders, and what they changed: a disk
// is a folder of this test (a copy of the demo disk, or a few files), the
// command runs as a user runs it (its output through a pipe or a
// pseudo-terminal), and the folder is compared file by file before and after.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// A folder for one test below the build folder, removed afterwards.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder &) = delete;
  TestFolder &operator=(const TestFolder &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// One entry of a folder tree, without following links.
struct TreeEntry {
  char type = '?';  // 'f' file, 'd' folder, 'l' link, 'o' other
  uint64_t dev = 0, ino = 0;
  int64_t size = 0;
  int64_t mtimeNs = 0;
  unsigned mode = 0;
  uint64_t hash = 0;     // of the whole content (files)
  std::string head;      // the first 64 bytes (files)
  std::string content;   // the whole content of files up to 4 KiB
  std::string target;    // links
};
// Paths relative to the tree's folder ("DataFiles/Film.rec").
typedef std::map<std::string, TreeEntry> Tree;
Tree Snapshot(const std::string &folder);

// What happened between two snapshots of one folder.
struct TreeChanges {
  std::vector<std::pair<std::string, std::string>> moved;  // from, to (same file)
  std::vector<std::string> added, removed;
  std::vector<std::string> changed;  // same path, other content
  std::vector<std::string> retimed;  // same path and content, other modification time
};
// A file counts as moved when a file with its identity (device and inode),
// size and first four bytes (a header's magic) has disappeared from another
// path; its content may have changed since (flags in a header).
TreeChanges Compare(const Tree &before, const Tree &after);

// The result of one run of the command.
struct RepairResult {
  int status = -1;       // exit status, 128 + signal, -1 when it did not run
  std::string out, err;  // standard output and error (both in out on a terminal)
};
// Runs scripts/repair-disk --no-build with the test's boxsim, plug-in and
// language file, args and the disk folder last. terminal: on a
// pseudo-terminal of 100 columns (TERM=xterm), else through pipes. env:
// extra NAME=VALUE settings. interruptAt: once the output shows this text, the
// command gets a SIGINT, as from Ctrl-C on its terminal (pipes only).
RepairResult RunRepair(const std::vector<std::string> &args, bool terminal = false,
                       const std::vector<std::string> &env = {}, const std::string &interruptAt = "");

// The rows of the summary table: label -> number.
std::map<std::string, long long> SummaryRows(const std::string &output);

// Makes a copy of the demo disk (mkdemo's box root, its mnt/hd) at disk.
bool MakeDemoDisk(const std::string &disk);
// Copies a host file (a new file); true on success.
bool CopyFile(const std::string &from, const std::string &to);
// Writes a host file; true on success.
bool WriteText(const std::string &path, const std::string &text);
std::string ReadText(const std::string &path);

// The plug-in's log on a disk folder, and the lines (without their time
// stamps) it gained after byte offset from.
std::string LogPath(const std::string &disk);
std::vector<std::string> LogLinesFrom(const std::string &disk, uint64_t from);
