// A fresh simulated receiver per test: a temporary box root (removed after the
// test), the simulator reset to its defaults, and small helpers to put files
// at box paths and read them back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/host.h"

// Makes a temporary folder (below MORVANTIDE_BUILD_DIR/tmp-boxroots, or /tmp),
// uses it as the box root and resets the simulator. Removes it on destruction
// unless the environment variable MORVANTIDE_KEEP_BOXROOT is set.
class BoxRoot {
 public:
  BoxRoot();
  ~BoxRoot();
  BoxRoot(const BoxRoot &) = delete;
  BoxRoot &operator=(const BoxRoot &) = delete;

  const std::string &root() const { return root_; }
  // Host path of a box path ("/mnt/hd/DataFiles/Film.rec").
  std::string Host(const std::string &boxPath) const;
  // Writes data to a box path, creating its folders; true on success.
  bool WriteFile(const std::string &boxPath, const std::string &data) const;
  // The whole file at a box path; "" when it cannot be read (see Exists).
  std::string ReadFile(const std::string &boxPath) const;
  bool Exists(const std::string &boxPath) const;
  bool MakeDir(const std::string &boxPath) const;  // with its parents
  // Names in a box folder, sorted; empty when it cannot be read.
  std::vector<std::string> List(const std::string &boxFolder) const;

 private:
  std::string root_;
};

// gtest fixture with a BoxRoot per test.
class BoxHostTest : public ::testing::Test {
 protected:
  BoxRoot box;
};

// Removes a host folder and everything below it (not following links); true
// when it is gone.
bool RemoveTree(const std::string &hostPath);

// The whole content of a host file; empty when it cannot be read.
std::string ReadHostFile(const std::string &hostPath);

// Everything below a host folder, as sorted paths relative to it, with a "/"
// after each folder; links are listed, not followed. Empty when the folder
// cannot be read.
std::vector<std::string> HostTree(const std::string &hostFolder);
