// The file list over a disk with links out of it, on a real folder with the
// real busybox find: half of a line that a line feed split must not name a
// recording behind a link, and the lists and their folder are never written
// through a link standing in their places. Whatever a row does, the folder
// outside the disk that the links point to keeps every file as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/FileList.h"
#include "lib/recheader/recheader.h"
#include "tests/filelist/filelist_fixture.h"

namespace {

using Lines = std::vector<std::string>;
const std::string kDir = "/mnt/hd/DataFiles";
const std::string kProcess = "/mnt/hd/tmp/MvtFileListProcess.txt";
const std::string kRaw = "/mnt/hd/tmp/MvtFileList.txt";

// Every entry below a host folder: relative name -> content ("<dir>" for folders).
std::map<std::string, std::string> Tree(const std::string &host, const std::string &rel = "") {
  std::map<std::string, std::string> t;
  if (DIR *d = opendir((host + rel).c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      struct stat st;
      std::string r = rel + "/" + n;
      if (lstat((host + r).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        t[r] = "<dir>";
        auto sub = Tree(host, r);
        t.insert(sub.begin(), sub.end());
      } else {
        t[r] = ReadHostFile(host + r);
      }
    }
    closedir(d);
  }
  return t;
}

bool WriteHost(const std::string &host, const std::string &data) {
  FILE *f = fopen(host.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

bool IsRegular(const std::string &host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class FileListLinksTest : public FileListTest {
 protected:
  void SetUp() override {
    FileListTest::SetUp();
    outside = box.root() + "-outside";
    RemoveTree(outside);
    ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
  }
  void TearDown() override { RemoveTree(outside); }
  void Link(const std::string &boxPath, const std::string &target) {
    RemoveTree(box.Host(boxPath));
    ASSERT_EQ(symlink(target.c_str(), box.Host(boxPath).c_str()), 0) << boxPath;
  }
  std::string outside;
};

TEST_F(FileListLinksTest, NothingIsListedOrWrittenThroughALink) {
  InfSpec fresh;
  InfSpec tsFlag;
  tsFlag.flags2 = 0x40;  // cleared by the file list in a header it may change
  struct Row {
    const char *name;
    std::function<void()> setUp;
    int result;            // BuildFileList's
    Lines list;            // the process list afterwards
    Lines logged;          // lines the log must hold
    std::string regular;   // a box path that must be a regular file afterwards ("" none)
  };
  const std::vector<Row> rows = {
      {"a line feed splits a line into a path through a link",
       [&] {
         ASSERT_TRUE(WriteHost(outside + "/x.rec", "outside recording"));
         ASSERT_TRUE(WriteHost(outside + "/gone.rec.inf", MakeInf(fresh)));
         Link(kDir + "/link", outside);
         Put(kDir + "/a\n" + box.Host(kDir + "/link/x.rec"), "inside");
       },
       1, {},
       {"Skipped '/mnt/hd/DataFiles/link/x.rec': not a regular file reached without a link",
        "0 files found, 0 files marked for Mvt processing."},
       ""},
      {"the process list a link out of the disk",
       [&] {
         ASSERT_TRUE(WriteHost(outside + "/list", "sentinel"));
         Link(kProcess, outside + "/list");
         Put(kDir + "/Film.rec");
         Put(kDir + "/Film.rec.inf", MakeInf(fresh));
       },
       1, {"02 /mnt/hd/DataFiles/Film.rec"},
       {"'" + kProcess + "' was not a regular file and has been replaced by a new one"}, kProcess},
      {"the raw list a dangling link out of the disk",
       [&] {
         Link(kRaw, outside + "/not-there");
         Put(kDir + "/Film.rec");
         Put(kDir + "/Film.rec.inf", MakeInf(fresh));
       },
       1, {"02 /mnt/hd/DataFiles/Film.rec"},
       {"'" + kRaw + "' was not a regular file and has been replaced by a new one"}, kRaw},
      {"the work folder a link out of the disk",
       [&] {
         ASSERT_TRUE(WriteHost(outside + "/MvtFileList.txt", "sentinel"));
         Link("/mnt/hd/tmp", outside);
         Put(kDir + "/Film.rec");
         Put(kDir + "/Film.rec.inf", MakeInf(fresh));
       },
       1, {"02 /mnt/hd/DataFiles/Film.rec"},
       {"'/mnt/hd/tmp' was not a folder and has been replaced by a new one"}, kProcess},
      {"a file where the work folder belongs",
       [&] {
         RemoveTree(box.Host("/mnt/hd/tmp"));
         Put("/mnt/hd/tmp", "somebody's file");
         Put(kDir + "/Film.rec");
       },
       0, {}, {"Failed to open the file list"}, "/mnt/hd/tmp"},
      {"a recording's header a link out of the disk",
       [&] {
         ASSERT_TRUE(WriteHost(outside + "/Film.rec.inf", MakeInf(tsFlag)));
         Put(kDir + "/Film.rec");
         Link(kDir + "/Film.rec.inf", outside + "/Film.rec.inf");
       },
       1, {"02 /mnt/hd/DataFiles/Film.rec"}, {"1 file found, 1 file marked for Mvt processing."}, ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    ClearDisk();
    RemoveTree(box.Host("/mnt/hd/tmp"));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/tmp"));
    RemoveTree(outside);
    ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
    r.setUp();
    const auto before = Tree(outside);
    EXPECT_EQ(BuildFileList(kDir.c_str(), 1, 0), r.result);
    EXPECT_EQ(Tree(outside), before) << "outside the disk, nothing changed";
    if (r.result) {
      EXPECT_EQ(ProcessList(), r.list);
    }
    const Lines log = LogLines();
    for (const std::string &l : r.logged) EXPECT_EQ(Matching(log, l).size(), 1u) << l;
    if (!r.regular.empty()) {
      EXPECT_TRUE(IsRegular(box.Host(r.regular))) << r.regular;
    }
  }
}

}  // namespace
