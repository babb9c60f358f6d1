// Temporary box roots for tests; see boxhost.h.
#include "tests/support/boxhost.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Gives a test a private folder on the host that stands for the box's root, and maps box paths
// into it by putting that folder's path in front. The constructor creates the folder and hands it
// to the simulated host; the destructor resets that host first and then deletes the tree. Writing
// creates missing parent folders through MakeDirs, reading a missing file gives an empty string,
// and listings are sorted because readdir promises no order.
bool MakeDirs(const std::string &path) {
  size_t i = 1;
  while (true) {
    size_t j = path.find('/', i);
    std::string cur = path.substr(0, j);
    if (mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (j == std::string::npos) return true;
    i = j + 1;
  }
}

std::string TempParent() {
#ifdef MORVANTIDE_BUILD_DIR
  std::string p = std::string(MORVANTIDE_BUILD_DIR) + "/tmp-boxroots";
  if (MakeDirs(p)) return p;
#endif
  // Also reached when the folder under the build directory cannot be created.
  return "/tmp";
}

}  // namespace

bool RemoveTree(const std::string &hostPath) {
  struct stat st;
  // A path that is already gone counts as removed. Because lstat is used, a link is deleted itself
  // and its target is never entered.
  if (lstat(hostPath.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    // A test may have taken permissions away, and emptying a folder needs all three.
    chmod(hostPath.c_str(), 0700);
    if (DIR *d = opendir(hostPath.c_str())) {
      while (dirent *de = readdir(d)) {
        if (!strcmp(de->d_name, ".") || !strcmp(de->d_name, "..")) continue;
        RemoveTree(hostPath + "/" + de->d_name);
      }
      closedir(d);
    }
    // Failures further down are not collected, but anything left behind makes this rmdir fail.
    return rmdir(hostPath.c_str()) == 0;
  }
  return unlink(hostPath.c_str()) == 0;
}

BoxRoot::BoxRoot() {
  std::string tmpl = TempParent() + "/box-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) root_ = buf.data();
  EXPECT_FALSE(root_.empty()) << "cannot make a temporary box root";
  if (!root_.empty()) {
    EXPECT_EQ(SimSetBoxRoot(root_.c_str()), 1);
  }
  SimResetHost();
}

BoxRoot::~BoxRoot() {
  SimResetHost();
  // Setting the variable to any value, even an empty one, keeps the folder for inspection.
  if (!root_.empty() && !getenv("MORVANTIDE_KEEP_BOXROOT")) RemoveTree(root_);
}

// Plain joining, so boxPath must begin with a slash.
std::string BoxRoot::Host(const std::string &boxPath) const { return root_ + boxPath; }

bool BoxRoot::WriteFile(const std::string &boxPath, const std::string &data) const {
  std::string host = Host(boxPath);
  size_t slash = host.rfind('/');
  if (slash != std::string::npos && !MakeDirs(host.substr(0, slash))) return false;
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(data.data(), (std::streamsize)data.size());
  return (bool)out;
}

std::string ReadHostFile(const std::string &hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// Folders end in a slash and precede their contents, as in "a/" and "a/b"; links are listed but
// not followed.
void AddTree(const std::string &host, const std::string &rel, std::vector<std::string> *out) {
  DIR *d = opendir(host.c_str());
  if (!d) return;
  while (dirent *de = readdir(d)) {
    const std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (lstat((host + "/" + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out->push_back(rel + name + "/");
      AddTree(host + "/" + name, rel + name + "/", out);
    } else {
      out->push_back(rel + name);
    }
  }
  closedir(d);
}

}  // namespace

std::vector<std::string> HostTree(const std::string &hostFolder) {
  std::vector<std::string> paths;
  AddTree(hostFolder, "", &paths);
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string BoxRoot::ReadFile(const std::string &boxPath) const { return ReadHostFile(Host(boxPath)); }

bool BoxRoot::Exists(const std::string &boxPath) const {
  struct stat st;
  // lstat makes a dangling link count as existing.
  return lstat(Host(boxPath).c_str(), &st) == 0;
}

bool BoxRoot::MakeDir(const std::string &boxPath) const { return MakeDirs(Host(boxPath)); }

std::vector<std::string> BoxRoot::List(const std::string &boxFolder) const {
  std::vector<std::string> names;
  if (DIR *d = opendir(Host(boxFolder).c_str())) {
    while (dirent *de = readdir(d)) {
      if (strcmp(de->d_name, ".") && strcmp(de->d_name, "..")) names.push_back(de->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}
