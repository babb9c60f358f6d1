// The box-path file calls on a real folder with real links: every call against
// one table of what may stand at a path (a file, nothing, a link out of the
// box at the end or on the way, a dangling link, a pipe, a folder, "..").
// Whatever a call does, the file outside the box that the links point to
// keeps its content and time.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/boxfile.h"
#include "tests/support/boxhost.h"

namespace {

const char kOutsideText[] = "outside, must stay";

class BoxFileTest : public BoxHostTest {
 protected:
  void SetUp() override {
    outside = box.root() + "-outside";
    RemoveTree(outside);
    ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
    target = outside + "/target";
    ASSERT_TRUE(WriteHost(target, kOutsideText));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    targetTime = st.st_mtim;
    ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles/Real"));
  }
  void TearDown() override {
    // Nothing a call did reached the file the links point to.
    EXPECT_EQ(ReadHostFile(target), kOutsideText);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, targetTime.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, targetTime.tv_nsec);
    RemoveTree(outside);
  }
  static bool WriteHost(const std::string &host, const std::string &data) {
    FILE *f = fopen(host.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
  }
  // Kinds of entries a row puts at the path under test.
  enum Kind { kFile, kMissing, kLinkOut, kLinkOnTheWay, kDangling, kPipe, kFolder, kDotDot };
  // Makes the entry of kind k and returns the box path to use.
  std::string Make(Kind k) {
    const std::string dir = "/mnt/hd/DataFiles/Real";
    switch (k) {
      case kFile:
        EXPECT_TRUE(box.WriteFile(dir + "/f.txt", "inside"));
        return dir + "/f.txt";
      case kMissing: return dir + "/none.txt";
      case kLinkOut:
        EXPECT_EQ(symlink(target.c_str(), box.Host(dir + "/l.txt").c_str()), 0);
        return dir + "/l.txt";
      case kLinkOnTheWay:
        EXPECT_EQ(symlink(outside.c_str(), box.Host("/mnt/hd/DataFiles/Away").c_str()), 0);
        return "/mnt/hd/DataFiles/Away/target";
      case kDangling:
        EXPECT_EQ(symlink((outside + "/not-yet").c_str(), box.Host(dir + "/d.txt").c_str()), 0);
        return dir + "/d.txt";
      case kPipe:
        EXPECT_EQ(mkfifo(box.Host(dir + "/p.txt").c_str(), 0666), 0);
        return dir + "/p.txt";
      case kFolder:
        EXPECT_TRUE(box.MakeDir(dir + "/sub"));
        return dir + "/sub";
      case kDotDot: return dir + "/../../../../../" + outside.substr(outside.rfind('/') + 1) + "/target";
    }
    return "";
  }
  // Regular file at the box path with exactly this content, reached directly.
  bool HoldsRegular(const std::string &boxPath, const std::string &data) {
    struct stat st;
    return lstat(box.Host(boxPath).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           box.ReadFile(boxPath) == data;
  }

  std::string outside, target;
  struct timespec targetTime;
};

struct Row {
  const char *name;
  int kind;
};
const Row kRows[] = {
    {"regular file", 0}, {"missing", 1},       {"link out of the box", 2},
    {"link on the way", 3}, {"dangling link", 4}, {"pipe", 5},
    {"folder", 6},       {"dot-dot", 7},
};

TEST_F(BoxFileTest, OpenRegularReadsOnlyARegularFile) {
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    std::string p = Make((Kind)r.kind);
    int fd = BoxOpenRegular(p.c_str(), O_RDONLY);
    int err = errno;
    if (r.kind == kFile) {
      ASSERT_GE(fd, 0);
      char b[16] = {};
      EXPECT_EQ(read(fd, b, sizeof b), 6);
      EXPECT_STREQ(b, "inside");
      EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_NE(err, 0);
    }
    // Updating in place: the same rule.
    fd = BoxOpenRegular(p.c_str(), O_RDWR);
    EXPECT_EQ(fd >= 0, r.kind == kFile);
    if (fd >= 0) {
      EXPECT_EQ(write(fd, "X", 1), 1);
      close(fd);
      EXPECT_TRUE(HoldsRegular(p, "Xnside"));
    }
    EXPECT_EQ(BoxIsRegularFile(p.c_str()), r.kind == kFile ? 1 : 0);
  }
  // The errors tell what stood there.
  EXPECT_EQ(BoxOpenRegular("/mnt/hd/DataFiles/Real/none.txt", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(BoxOpenRegular("/mnt/hd/DataFiles/Real/l.txt", O_RDONLY), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(BoxOpenRegular("/mnt/hd/DataFiles/Real/sub", O_RDONLY), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(BoxOpenRegular("/mnt/hd/DataFiles/Real/p.txt", O_RDONLY), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(BoxFileTest, CreateNewReplacesWhatStoodThere) {
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    std::string p = Make((Kind)r.kind);
    int replaced = -1;
    int fd = BoxCreateNew(p.c_str(), O_WRONLY, 0644, &replaced);
    // A folder stays, and nothing below a link or above the anchor is made.
    bool made = r.kind != kFolder && r.kind != kLinkOnTheWay && r.kind != kDotDot;
    ASSERT_EQ(fd >= 0, made);
    if (!made) continue;
    EXPECT_EQ(write(fd, "new", 3), 3);
    close(fd);
    EXPECT_TRUE(HoldsRegular(p, "new"));
    EXPECT_EQ(replaced, r.kind == kLinkOut || r.kind == kDangling || r.kind == kPipe ? 1 : 0);
  }
  // The dangling link's target was not created through it.
  struct stat st;
  EXPECT_NE(lstat((outside + "/not-yet").c_str(), &st), 0);
}

TEST_F(BoxFileTest, StdioFormsFollowTheSameRules) {
  std::string p = Make(kLinkOut);
  EXPECT_EQ(BoxFopenRegular(p.c_str(), "rb"), nullptr);
  EXPECT_EQ(BoxFopenRegular(p.c_str(), "r+b"), nullptr);
  EXPECT_EQ(BoxFopenRegular(p.c_str(), "wb"), nullptr);  // not a mode of this call
  int replaced = 0;
  FILE *f = BoxFcreateNew(p.c_str(), "w+", &replaced);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(replaced, 1);
  fputs("written", f);
  fclose(f);
  EXPECT_TRUE(HoldsRegular(p, "written"));
  f = BoxFopenRegular(p.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  fputs("W", f);
  fclose(f);
  EXPECT_TRUE(HoldsRegular(p, "Written"));
  EXPECT_EQ(BoxFcreateNew(p.c_str(), "r", nullptr), nullptr);
}

TEST_F(BoxFileTest, AppendKeepsARegularFileAndReplacesOthers) {
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    std::string p = Make((Kind)r.kind);
    int replaced = -1;
    int fd = BoxOpenAppend(p.c_str(), 0644, &replaced);
    bool made = r.kind != kFolder && r.kind != kLinkOnTheWay && r.kind != kDotDot;
    ASSERT_EQ(fd >= 0, made);
    if (!made) continue;
    EXPECT_EQ(write(fd, "+", 1), 1);
    close(fd);
    EXPECT_TRUE(HoldsRegular(p, r.kind == kFile ? "inside+" : "+"));
    EXPECT_EQ(replaced, r.kind == kLinkOut || r.kind == kDangling || r.kind == kPipe ? 1 : 0);
  }
}

TEST_F(BoxFileTest, FoldersAreRealOrMadeSo) {
  EXPECT_EQ(BoxIsRealFolder("/mnt/hd"), 1);
  EXPECT_EQ(BoxIsRealFolder("/mnt/hd/"), 1);
  EXPECT_EQ(BoxIsRealFolder("/mnt/hd/DataFiles/Real/"), 1);
  struct Case {
    const char *name;
    int kind;
    int real;      // BoxIsRealFolder before
    int made;      // BoxMakeFolder's result
    int replaced;  // what it reports
  };
  static const Case kCases[] = {
      {"missing", kMissing, 0, 1, 0},       {"folder", kFolder, 1, 1, 0},
      {"link out of the box", kLinkOut, 0, 1, 1}, {"dangling link", kDangling, 0, 1, 1},
      {"pipe", kPipe, 0, 1, 1},             {"regular file", kFile, 0, 0, 0},
      {"link on the way", kLinkOnTheWay, 0, 0, 0}, {"dot-dot", kDotDot, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string p = Make((Kind)c.kind);
    EXPECT_EQ(BoxIsRealFolder(p.c_str()), c.real);
    int replaced = -1;
    EXPECT_EQ(BoxMakeFolder(p.c_str(), 0777, &replaced), c.made);
    EXPECT_EQ(replaced, c.replaced);
    struct stat st;
    if (c.made) {
      EXPECT_TRUE(lstat(box.Host(p).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    }
  }
  EXPECT_TRUE(HoldsRegular("/mnt/hd/DataFiles/Real/f.txt", "inside"));
  // A folder that is reached through a link is no real folder.
  EXPECT_EQ(BoxIsRealFolder("/mnt/hd/DataFiles/Away"), 0);
  EXPECT_EQ(BoxOpenFolder("/mnt/hd/DataFiles/Away/"), -1);
}

TEST_F(BoxFileTest, UnlinkTimesAndIdentityNeverPassALink) {
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    std::string p = Make((Kind)r.kind);
    unsigned long long dev = 0, ino = 0;
    struct stat st;
    bool existed = lstat(box.Host(p).c_str(), &st) == 0;
    bool here = existed && r.kind != kLinkOnTheWay && r.kind != kDotDot;
    EXPECT_EQ(BoxFileId(p.c_str(), &dev, &ino), here ? 1 : 0);
    if (here) {
      EXPECT_EQ(dev, (unsigned long long)st.st_dev);
      EXPECT_EQ(ino, (unsigned long long)st.st_ino);  // a link's own inode
    }
    EXPECT_EQ(BoxSetFileTimes(p.c_str(), -1, 1500000000), r.kind == kFile ? 1 : 0);
    if (r.kind == kFile) {
      ASSERT_EQ(lstat(box.Host(p).c_str(), &st), 0);
      EXPECT_EQ(st.st_mtime, 1500000000);
    }
    // Files, links and pipes go; a folder, or anything past a link, stays.
    bool removable = here && r.kind != kFolder;
    EXPECT_EQ(BoxUnlink(p.c_str()), removable ? 1 : 0);
    EXPECT_EQ(lstat(box.Host(p).c_str(), &st) == 0, existed && !removable);
  }
}

TEST_F(BoxFileTest, RenameReplaceTakesThePlaceOfAnythingButAFolder) {
  const std::string fresh = "/mnt/hd/DataFiles/Real/fresh.new";
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    std::string p = Make((Kind)r.kind);
    ASSERT_TRUE(box.WriteFile(fresh, "fresh"));
    // A folder stays, and nothing past a link or above the anchor is touched.
    bool renamed = r.kind != kFolder && r.kind != kLinkOnTheWay && r.kind != kDotDot;
    EXPECT_EQ(BoxRenameReplace(fresh.c_str(), p.c_str()), renamed ? 1 : 0);
    if (renamed) {
      EXPECT_TRUE(HoldsRegular(p, "fresh"));
      EXPECT_FALSE(box.Exists(fresh));
    } else {
      EXPECT_TRUE(HoldsRegular(fresh, "fresh"));
    }
  }
  // Only a regular file is moved: a link, a pipe or a folder as the source stays.
  ASSERT_TRUE(box.WriteFile("/mnt/hd/DataFiles/Real/keep.txt", "keep"));
  for (Kind k : {kLinkOut, kPipe, kFolder, kLinkOnTheWay}) {
    SCOPED_TRACE(k);
    RemoveTree(box.Host("/mnt/hd/DataFiles/Real/l.txt"));
    RemoveTree(box.Host("/mnt/hd/DataFiles/Real/p.txt"));
    RemoveTree(box.Host("/mnt/hd/DataFiles/Away"));
    std::string p = Make(k);
    EXPECT_EQ(BoxRenameReplace(p.c_str(), "/mnt/hd/DataFiles/Real/keep.txt"), 0);
    EXPECT_TRUE(HoldsRegular("/mnt/hd/DataFiles/Real/keep.txt", "keep"));
  }
}

TEST_F(BoxFileTest, PathsOutsideTheDiskAnchorAtTheBoxRoot) {
  ASSERT_TRUE(box.WriteFile("/tmpfile", "at the root"));
  int fd = BoxOpenRegular("/tmpfile", O_RDONLY);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(symlink(outside.c_str(), box.Host("/linked").c_str()), 0);
  EXPECT_EQ(BoxOpenRegular("/linked/target", O_RDONLY), -1);
  EXPECT_EQ(BoxOpenFolderOf("", nullptr), -1);
  const char *name = nullptr;
  EXPECT_EQ(BoxOpenFolderOf("/mnt/hd/DataFiles/", &name), -1);  // no last component
  EXPECT_EQ(BoxOpenRegular(nullptr, O_RDONLY), -1);
}

}  // namespace
