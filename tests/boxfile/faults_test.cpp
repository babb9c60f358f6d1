// The fault hook of the box-path family: every call asks the simulator once,
// under its name, and a faulted call does nothing and says so (result, errno,
// a marked stream), while the next call of the same name works again. The
// logs' append and the firmware's own disk calls are never faulted.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/boxfile.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

// The tests share the simulator's global fault state: a test sets a fault by name, makes a call of
// the box-path family, then checks the result, the call count kept under that name and what is on
// the disk. Each test clears the faults at its end so that the next one starts without them. Paths
// here are the box's own; box.Host() turns one into a path for plain calls such as unlink.
const std::string kDir = "/mnt/hd/DataFiles";
const std::string kFile = kDir + "/f.rec";

// An unknown name gives the largest unsigned value, not 0, so a misspelt fault name cannot pass
// for a call that was never made.
unsigned CallsOf(const std::string &name) {
  for (const auto &c : SimFaultCalls())
    if (c.first == name) return c.second;
  return ~0u;
}

class BoxFaultTest : public BoxHostTest {
 protected:
  // Every test starts with a nine-byte f.rec, written before a fault is set. A failed ASSERT here
  // keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(box.WriteFile(kFile, "recording")); }
};

// One call of the family and whether it worked; each row may prepare the
// disk first (run before the fault is set).
struct Row {
  // The name the call is counted and faulted under; several calls share one.
  const char *fault;
  const char *call;
  // Empty when the row needs nothing. It must make no call counted under the row's own fault name,
  // or the second attempt would count 3 instead of 2.
  std::function<void(BoxRoot &)> prepare;
  // Must make exactly one call counted under the fault name, and release what it opened, since it
  // runs twice.
  std::function<bool(BoxRoot &)> works;
};

TEST_F(BoxFaultTest, EachCallFailsOnceUnderItsNameAndThenWorks) {
  const Row rows[] = {
      {"host_open", "BoxOpenRegular", nullptr,
       [](BoxRoot &) {
         int fd = BoxOpenRegular(kFile.c_str(), O_RDONLY);
         if (fd >= 0) close(fd);
         return fd >= 0;
       }},
      {"host_open", "BoxFcreateNew", nullptr,
       [](BoxRoot &) {
         FILE *f = BoxFcreateNew((kDir + "/new.txt").c_str(), "w", nullptr);
         if (f) fclose(f);
         return f != nullptr;
       }},
      {"host_open", "BoxFopen", nullptr,
       [](BoxRoot &) {
         FILE *f = BoxFopen(kFile.c_str(), "rb");
         if (f) fclose(f);
         return f != nullptr;
       }},
      {"host_open", "BoxOpen", nullptr,
       [](BoxRoot &) {
         int fd = BoxOpen(kFile.c_str(), O_RDONLY, 0);
         if (fd >= 0) close(fd);
         return fd >= 0;
       }},
      {"host_stat", "BoxStat", nullptr,
       [](BoxRoot &) {
         struct stat st;
         // Comparing with 1 keeps a nonzero error result from passing as success.
         return BoxStat(kFile.c_str(), &st) == 1;
       }},
      {"host_stat", "BoxLstat", nullptr,
       [](BoxRoot &) {
         struct stat st;
         return BoxLstat(kFile.c_str(), &st) == 1;
       }},
      {"host_stat", "BoxAccess", nullptr, [](BoxRoot &) { return BoxAccess(kFile.c_str(), R_OK) == 1; }},
      {"host_stat", "BoxIsRegularFile", nullptr,
       [](BoxRoot &) { return BoxIsRegularFile(kFile.c_str()) == 1; }},
      {"host_stat", "BoxIsRealFolder", nullptr,
       [](BoxRoot &) { return BoxIsRealFolder(kDir.c_str()) == 1; }},
      {"host_stat", "BoxFileId", nullptr,
       [](BoxRoot &) { return BoxFileId(kFile.c_str(), nullptr, nullptr) == 1; }},
      {"host_rename", "BoxRename",
       [](BoxRoot &b) { b.WriteFile(kDir + "/a", "a"); },
       [](BoxRoot &b) { return BoxRename((kDir + "/a").c_str(), (kDir + "/b").c_str()) && b.Exists(kDir + "/b"); }},
      {"host_rename", "BoxRenameReplace",
       [](BoxRoot &b) { b.WriteFile(kDir + "/a", "a"); },
       [](BoxRoot &b) {
         // The rows share one disk and run in order: the BoxRename row has left b there, so this
         // rename meets a taken name.
         return BoxRenameReplace((kDir + "/a").c_str(), (kDir + "/b").c_str()) && b.Exists(kDir + "/b");
       }},
      {"host_link", "BoxLink",
       [](BoxRoot &b) { unlink(b.Host(kDir + "/hard").c_str()); },
       [](BoxRoot &) { return BoxLink(kFile.c_str(), (kDir + "/hard").c_str()) == 1; }},
      {"host_link", "BoxSymlink",
       [](BoxRoot &b) { unlink(b.Host(kDir + "/soft").c_str()); },
       [](BoxRoot &) { return BoxSymlink("f.rec", (kDir + "/soft").c_str()) == 1; }},
      {"host_unlink", "BoxUnlink",
       [](BoxRoot &b) { b.WriteFile(kDir + "/gone", "x"); },
       [](BoxRoot &b) { return BoxUnlink((kDir + "/gone").c_str()) && !b.Exists(kDir + "/gone"); }},
      {"host_unlink", "BoxUnlinkMapped",
       [](BoxRoot &b) { b.WriteFile(kDir + "/gone", "x"); },
       [](BoxRoot &b) { return BoxUnlinkMapped((kDir + "/gone").c_str()) && !b.Exists(kDir + "/gone"); }},
      {"host_unlink", "BoxRmdir",
       [](BoxRoot &b) { b.MakeDir(kDir + "/empty"); },
       [](BoxRoot &b) { return BoxRmdir((kDir + "/empty").c_str()) && !b.Exists(kDir + "/empty"); }},
      {"host_mkdir", "BoxMkdir",
       [](BoxRoot &b) { rmdir(b.Host(kDir + "/made").c_str()); },
       [](BoxRoot &b) { return BoxMkdir((kDir + "/made").c_str(), 0777) && b.Exists(kDir + "/made"); }},
      {"host_mkdir", "BoxMakeFolder",
       [](BoxRoot &b) { rmdir(b.Host(kDir + "/made").c_str()); },
       [](BoxRoot &) { return BoxMakeFolder((kDir + "/made").c_str(), 0777, nullptr) == 1; }},
      {"host_readdir", "BoxOpendir", nullptr,
       [](BoxRoot &) {
         DIR *d = BoxOpendir(kDir.c_str());
         if (d) closedir(d);
         return d != nullptr;
       }},
      {"host_readdir", "BoxFdopendir", nullptr,
       [](BoxRoot &) {
         DIR *d = BoxFdopendir(BoxOpenFolder(kDir.c_str()));
         if (d) closedir(d);
         return d != nullptr;
       }},
      {"host_system", "BoxSystem", nullptr, [](BoxRoot &) { return BoxSystem("exit 0") == 0; }},
      {"host_system", "BoxPopen", nullptr,
       [](BoxRoot &) {
         FILE *p = BoxPopen("echo hello", "r");
         if (!p) return false;
         char line[16] = "";
         bool said = fgets(line, sizeof line, p) && std::string(line) == "hello\n";
         // pclose comes first in the condition so that the child is reaped even when the read
         // failed.
         return pclose(p) == 0 && said;
       }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.call);
    for (int attempt = 1; attempt <= 2; attempt++) {
      // Runs before both attempts, because a successful second attempt of the previous row, such
      // as BoxMkdir's, leaves its result on the disk.
      if (r.prepare) r.prepare(box);
      if (attempt == 1) {
        // The count has to start afresh for each row: after BoxOpenRegular host_open stands at 2,
        // yet the first BoxFcreateNew must be call 1.
        SimClearFaults();
        ASSERT_EQ(SimSetFault((std::string(r.fault) + ":1").c_str()), 1);
      }
      // The preparation may have left an error behind; only one set by the call itself should
      // count.
      errno = 0;
      const bool worked = r.works(box);
      EXPECT_EQ(worked, attempt == 2) << "attempt " << attempt;
      // errno is checked after the failure only, since a successful call may leave any value in
      // it.
      if (attempt == 1) {
        EXPECT_NE(errno, 0);
      }
      // A faulted call is counted too. A function that asked the simulator twice would show 2 on
      // its first attempt.
      EXPECT_EQ(CallsOf(r.fault), (unsigned)attempt);
    }
  }
  SimClearFaults();
}

// A faulted read or write moves nothing and marks its stream, so that the
// caller can tell it from the end of the file; the mark goes with the stream.
TEST_F(BoxFaultTest, AFaultedTransferMarksItsStream) {
  FILE *f = BoxFopenRegular(kFile.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  // The 1 counts from this setting, so the same fault can be set again later in the test and hits
  // the next read.
  ASSERT_EQ(SimSetFault("host_read:1"), 1);
  errno = 0;
  EXPECT_EQ(BoxFread(buf, 1, sizeof buf, f), 0u);
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(BoxFerror(f));
  EXPECT_FALSE(ferror(f));  // the stream itself never saw a failure
  // Asking for exactly the nine bytes of the file shows that the faulted read did not move the
  // position.
  EXPECT_EQ(BoxFread(buf, 1, 9, f), 9u);
  EXPECT_EQ(std::string(buf, 9), "recording");
  EXPECT_EQ(BoxFclose(f), 0);

  f = BoxFopenRegular(kFile.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  // The C library may reuse the address of the stream just closed, so a mark kept by address and
  // not removed would show up here.
  EXPECT_FALSE(BoxFerror(f));  // a new stream starts clean, wherever it lies
  ASSERT_EQ(SimSetFault("host_write:1"), 1);
  EXPECT_EQ(BoxFwrite("XY", 1, 2, f), 0u);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(BoxFerror(f));
  EXPECT_EQ(BoxFclose(f), 0);
  // Read after the close, which would have flushed any bytes the faulted write had left in the
  // stream's buffer.
  EXPECT_EQ(box.ReadFile(kFile), "recording");

  f = BoxFopenRegular(kFile.c_str(), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(SimSetFault("host_read:1"), 1);
  char line[32];
  EXPECT_EQ(BoxFgets(line, sizeof line, f), nullptr);
  EXPECT_TRUE(BoxFerror(f));
  fclose(f);

  int fd = BoxOpenRegular(kFile.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(SimSetFault("host_read:1"), 1);
  // A descriptor has no stream to mark, so the result must be -1; 0 would look like the end of the
  // file.
  EXPECT_EQ(BoxRead(fd, buf, sizeof buf), -1);
  ASSERT_EQ(SimSetFault("host_write:1"), 1);
  EXPECT_EQ(BoxWrite(fd, "XY", 2), -1);
  close(fd);
  EXPECT_EQ(box.ReadFile(kFile), "recording");
  SimClearFaults();
}

// The logs' appends and the firmware's own calls reach the disk whatever is
// faulted, and are not counted as the plug-in's host calls.
TEST_F(BoxFaultTest, LogsAndTheFirmwareAreNeverFaulted) {
  for (const std::string &name : SimFaultNames())
    if (name.compare(0, 5, "host_") == 0) {
      // The plus extends the fault from the first call to all later ones, so a call that did ask
      // the simulator could not slip through.
      ASSERT_EQ(SimSetFault((name + ":1+").c_str()), 1);
    }
  int fd = BoxOpenAppend((kDir + "/x.log").c_str(), 0666, nullptr);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  // Sets the firmware's current folder, against which the bare name f.rec below is resolved.
  EXPECT_EQ(TAP_Hdd_ChangeDir("/DataFiles"), 1u);
  EXPECT_EQ(TAP_Hdd_Exist("f.rec"), 1);
  TYPE_File *f = TAP_Hdd_Fopen("f.rec");
  EXPECT_NE(f, nullptr);
  if (f) TAP_Hdd_Fclose(f);
  for (const auto &c : SimFaultCalls())
    if (c.first.compare(0, 5, "host_") == 0) {
      // Success alone would not prove that the hook was bypassed; a count of 0 shows that none of
      // these calls asked it.
      EXPECT_EQ(c.second, 0u) << c.first;
    }
  SimClearFaults();
}

}  // namespace
