// The folders scripts/repair-disk refuses, each with a message that says why
// and what to give instead, and with nothing in or around the folder changed:
// no such folder, a file, a folder without DataFiles (a DataFiles folder
// itself, a folder above the disk), DataFiles as a link, a read-only folder,
// a disk another run is working on. A lock that a run left behind when it was
// killed is recognised and taken over, with what that run had put on the
// disk; a copied folder of recordings without settings, busybox or language
// file gets the plug-in's defaults and, for the run only, the other two.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_run.h"
#include "tests/e2e_repair/repair_run.h"
#include "tests/recover/rcntest.h"

namespace {

bool SameTree(const Tree &a, const Tree &b, std::string *why) {
  for (const auto &e : a) {
    auto o = b.find(e.first);
    if (o == b.end()) {
      *why = "gone: " + e.first;
      return false;
    }
    const TreeEntry &x = e.second, &y = o->second;
    if (x.type != y.type || x.ino != y.ino || x.size != y.size || x.mtimeNs != y.mtimeNs ||
        x.mode != y.mode || x.hash != y.hash || x.target != y.target) {
      *why = "changed: " + e.first;
      return false;
    }
  }
  for (const auto &e : b)
    if (!a.count(e.first)) {
      *why = "new: " + e.first;
      return false;
    }
  return true;
}

// A small receiver's disk: its recordings folder with a recording in it.
void MakeDisk(const std::string &disk) {
  ASSERT_EQ(0, mkdir(disk.c_str(), 0755));
  ASSERT_EQ(0, mkdir((disk + "/DataFiles").c_str(), 0755));
  ASSERT_EQ(0, mkdir((disk + "/ProgramFiles").c_str(), 0755));
  ASSERT_TRUE(WriteText(disk + "/DataFiles/Film.rec", std::string(188 * 8, '\x47')));
}

TEST(RepairRefusal, NothingIsTouchedAndTheMessageSaysWhy) {
  struct Row {
    const char *name;
    // Prepares the folder below base and returns the folder to give.
    std::function<std::string(const std::string &base)> setUp;
    std::vector<std::string> told;  // "%b" stands for base
  };
  int heldLock = -1;
  const std::vector<Row> rows = {
      {"no such folder", [](const std::string &b) { return b + "/disk"; }, {"%b/disk: no such folder"}},
      {"a file",
       [](const std::string &b) {
         EXPECT_TRUE(WriteText(b + "/disk", "not a disk"));
         return b + "/disk";
       },
       {"%b/disk is not a folder"}},
      {"no DataFiles",
       [](const std::string &b) {
         EXPECT_EQ(0, mkdir((b + "/disk").c_str(), 0755));
         EXPECT_EQ(0, mkdir((b + "/disk/ProgramFiles").c_str(), 0755));
         return b + "/disk";
       },
       {"%b/disk has no DataFiles folder: it is probably not a receiver's disk.",
        "Give the folder that holds DataFiles and ProgramFiles"}},
      {"the DataFiles folder itself",
       [](const std::string &b) {
         MakeDisk(b + "/disk");
         return b + "/disk/DataFiles";
       },
       {"has no DataFiles folder", "It is itself a DataFiles folder: give the folder above it, %b/disk."}},
      {"the folder above the disk",
       [](const std::string &b) {
         MakeDisk(b + "/disk");
         return b;
       },
       {"%b has no DataFiles folder", "This one holds a DataFiles folder: %b/disk"}},
      {"DataFiles is a link",
       [](const std::string &b) {
         EXPECT_EQ(0, mkdir((b + "/disk").c_str(), 0755));
         EXPECT_EQ(0, mkdir((b + "/elsewhere").c_str(), 0755));
         EXPECT_EQ(0, symlink((b + "/elsewhere").c_str(), (b + "/disk/DataFiles").c_str()));
         return b + "/disk";
       },
       {"%b/disk/DataFiles is not a folder but a link"}},
      {"a read-only disk",
       [](const std::string &b) {
         MakeDisk(b + "/disk");
         EXPECT_EQ(0, chmod((b + "/disk").c_str(), 0555));
         return b + "/disk";
       },
       {"%b/disk cannot be repaired: the folder is read-only", "Mount the disk read-write"}},
      {"a read-only recordings folder",
       [](const std::string &b) {
         MakeDisk(b + "/disk");
         EXPECT_EQ(0, chmod((b + "/disk/DataFiles").c_str(), 0555));
         return b + "/disk";
       },
       {"%b/disk/DataFiles cannot be repaired: the folder is read-only"}},
      {"another run at work",
       [&heldLock](const std::string &b) {
         MakeDisk(b + "/disk");
         // The lock as a running repair holds it.
         heldLock = open((b + "/disk/.repair-disk.lock").c_str(), O_RDWR | O_CREAT, 0644);
         EXPECT_GE(heldLock, 0);
         const std::string record =
             "repair-disk lock\npid 4242\nhost elsewhere\nstarted 2026-01-01 10:00:00\n";
         EXPECT_EQ((ssize_t)record.size(), write(heldLock, record.data(), record.size()));
         EXPECT_EQ(0, flock(heldLock, LOCK_EX));
         return b + "/disk";
       },
       {"%b/disk is being worked on by another run (process 4242 on elsewhere, started "
        "2026-01-01 10:00:00).",
        "Wait until it has ended"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    TestFolder folder;
    const std::string base = folder.path();
    const std::string dir = r.setUp(base);
    const Tree before = Snapshot(base);
    const RepairResult res = RunRepair({dir});
    EXPECT_EQ(2, res.status) << res.out << res.err;
    std::string why;
    EXPECT_TRUE(SameTree(before, Snapshot(base), &why)) << why;
    EXPECT_NE(std::string::npos, res.err.find("refused, nothing on the disk was changed")) << res.err;
    for (std::string t : r.told) {
      for (size_t at; (at = t.find("%b")) != std::string::npos;) t.replace(at, 2, base);
      EXPECT_NE(std::string::npos, res.err.find(t)) << "missing: " << t << "\n" << res.err;
    }
    EXPECT_EQ("", res.out);
    if (heldLock >= 0) close(heldLock);
    heldLock = -1;
  }
}

// A copied folder of recordings: no settings, no busybox, no language file;
// the lock of a run that was killed, which had linked busybox and left its
// box root behind.
TEST(RepairRefusal, StaleLockIsTakenOverAndACopiedFolderGetsWhatThePlugInNeeds) {
  TestFolder folder;
  const std::string disk = folder.path() + "/disk", tmp = folder.path() + "/tmp";
  ASSERT_EQ(0, mkdir(disk.c_str(), 0755));
  ASSERT_EQ(0, mkdir((disk + "/DataFiles").c_str(), 0755));
  ASSERT_EQ(0, mkdir(tmp.c_str(), 0755));
  const std::string stream = RcnStream(false, 188);
  ASSERT_FALSE(stream.empty());
  ASSERT_TRUE(CopyFile(stream, disk + "/DataFiles/Film.rec"));
  const std::string oldRoot = tmp + "/repair-disk-Old123";
  ASSERT_EQ(0, mkdir(oldRoot.c_str(), 0755));
  ASSERT_EQ(0, mkdir((oldRoot + "/mnt").c_str(), 0755));
  ASSERT_EQ(0, symlink(disk.c_str(), (oldRoot + "/mnt/hd").c_str()));
  ASSERT_EQ(0, mkdir((disk + "/ProgramFiles").c_str(), 0755));
  ASSERT_EQ(0, symlink("/bin/busybox", (disk + "/ProgramFiles/busybox").c_str()));
  // The record is the disk's: a root outside the temporary folder and a
  // recording named as placed are not taken for the run's own.
  const std::string decoy = folder.path() + "/repair-disk-Decoy";
  ASSERT_EQ(0, mkdir(decoy.c_str(), 0755));
  ASSERT_EQ(0, mkdir((decoy + "/mnt").c_str(), 0755));
  ASSERT_EQ(0, symlink(disk.c_str(), (decoy + "/mnt/hd").c_str()));
  ASSERT_TRUE(WriteText(disk + "/.repair-disk.lock",
                        "repair-disk lock\npid 999999\nhost oldhost\nstarted 2020-01-01 00:00:00\nroot " +
                            oldRoot + "\nroot " + decoy +
                            "\nplaced ProgramFiles/busybox\nplaced DataFiles/Film.rec\n"));
  const std::string report = folder.path() + "/report.json";

  const RepairResult r = RunRepair({"--report", report, disk}, false, {"TMPDIR=" + tmp});
  // The recording is too short for a header to be rebuilt from it: one failure.
  EXPECT_EQ(3, r.status) << r.out << r.err;
  for (const std::string &told :
       {std::string("found the lock of an earlier run that has ended without removing it (process "
                    "999999 on oldhost, started 2020-01-01 00:00:00): taken over"),
        std::string("busybox: ProgramFiles/busybox, left by the earlier run, is removed at the end"),
        "settings: the disk has none; the plug-in uses its defaults and writes them to " + disk +
            "/ProgramFiles/Settings/Morvantide/Morvantide.ini",
        std::string("language file: the disk has none; ")}) {
    EXPECT_NE(std::string::npos, r.out.find(told)) << "missing: " << told << "\n" << r.out;
  }
  struct stat st;
  EXPECT_NE(0, lstat((disk + "/.repair-disk.lock").c_str(), &st));
  EXPECT_NE(0, lstat((disk + "/ProgramFiles/busybox").c_str(), &st));
  EXPECT_NE(0, lstat((disk + "/ProgramFiles/Settings/Morvantide/Morvantide.lng").c_str(), &st));
  EXPECT_EQ(0, stat((disk + "/ProgramFiles/Settings/Morvantide/Morvantide.ini").c_str(), &st));
  EXPECT_EQ(0, stat((disk + "/DataFiles/Film.rec.nav").c_str(), &st));
  EXPECT_EQ(0, stat((disk + "/DataFiles/Film.rec").c_str(), &st));
  EXPECT_EQ(0, lstat((decoy + "/mnt/hd").c_str(), &st));
  EXPECT_TRUE(Snapshot(tmp).empty()) << "box roots left in " << tmp;
  EXPECT_EQ(0, stat(disk.c_str(), &st)) << "the old root's link led to the disk; the disk stays";

  const std::map<std::string, long long> rows = SummaryRows(r.out);
  EXPECT_EQ(1, rows.at("navs built"));
  EXPECT_EQ(1, rows.at("failures"));
  EXPECT_EQ(1, rows.at("too short for a header (no header)"));
  EXPECT_NE(std::string::npos, r.out.find("DataFiles/Film.rec")) << r.out;
  FlatJson json;
  ASSERT_TRUE(ParseFlatJson(ReadText(report), &json));
  EXPECT_EQ("1", json["repairs.failures.header_too_short"]);
  EXPECT_EQ("header_too_short", json["repairs.problems.0.kind"]);
  EXPECT_EQ("/mnt/hd/DataFiles/Film.rec", json["repairs.problems.0.recording"]);
}

}  // namespace
