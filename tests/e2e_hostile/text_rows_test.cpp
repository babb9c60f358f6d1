// Hostile disks whose texts and names are the attack: recovered recordings
// whose event names are two-byte texts, recording names that begin with what
// a broadcast text would read as a character-table selector, names already
// taken wherever the run moves or renames, and a box root so long that only
// buffers sized for the root and a whole box path hold the host paths. Each
// row runs the built plug-in in boxsim between the fixture's checks (nothing
// outside the box root changed, no recording or sidecar lost, no sanitizer
// report) and then checks what the row is about.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e_hostile/hostile_fixture.h"
#include "tests/recover/rcntest.h"

namespace {

using Names = std::vector<std::string>;

// The box's path limit and the longest box root boxsim accepts, plus one
// (BOX_PATH_SIZE and BOX_ROOT_SIZE of the platform's box paths, whose header
// cannot be included beside the test's own BoxRoot).
constexpr size_t kBoxPathSize = 512;
constexpr size_t kBoxRootSize = 1536;

const std::string kData = "/mnt/hd/DataFiles/";
const std::string kLost = "/mnt/hd/lost+found/";

Names Sorted(Names v) {
  std::sort(v.begin(), v.end());
  return v;
}

class TextRows : public HostileDisk {
 protected:
  void SetUp() override {
    HostileDisk::SetUp();
    PutSettings("StateDebug=1\r\nFixFileNames=1\r\nRemoveOrphanedFiles=1\r\n");
    PutDir("/mnt/hd/ProgramFiles/Settings/Morvantide");
  }
  Names Data() const { return box.List("/mnt/hd/DataFiles"); }
  // The recordings of the folder (the run gives them headers and navs too).
  Names Recordings() const {
    Names out;
    for (const std::string &n : Data())
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".rec") == 0) out.push_back(n);
    return out;
  }
};

// ---------------------------------------------------------------- recovery
// Two-byte event names (selector 0x14) end in the descriptor without a
// 0x0000 unit of their own. Before, the name was converted in a static
// buffer that kept the previous recording's leftovers: the conversion ran
// into them and wrote past the buffer (AddressSanitizer: global-buffer-
// overflow), and every recording after the first was named after garbage.
TEST_F(TextRows, RecoveredRecordingsWithTwoByteEventNamesAreEachNamedAfterTheirOwnEvent) {
  const std::string src = RcnStream(true, 192);
  ASSERT_FALSE(src.empty());
  struct Lost {
    const char *rcn;
    const char *event;  // UTF-8, broadcast in UCS-2
  } const kLostFiles[] = {
      {"#7001.rcn", "Nachrichten und Wetter am sp\xC3\xA4ten Abend mit Sport und B\xC3\xB6rse"},
      {"#7002.rcn", "Tor"},
      {"#7003.rcn", "Stra\xC3\x9F" "e"},
      {"#7004.rcn", "\xE6\x96\xB0\xE8\x81\x9E"},
  };
  PutDir("/mnt/hd/lost+found");
  Names want;
  std::vector<long long> sizes;
  for (const Lost &l : kLostFiles) {
    SCOPED_TRACE(l.rcn);
    const std::string host = box.Host(kLost + l.rcn);
    ASSERT_TRUE(Tsmod(src, host,
                      "--eit-at 55 --charset ucs2 --event 0x1234 --start '2017-12-24 19:15:00' "
                      "--duration 00:45:00 --name " + ShellWord(l.event)));
    sizes.push_back(HostFileSize(host));
    want.push_back(std::string(l.event) + " - 2017-12-24 20-15.rec");
  }
  ASSERT_EQ(RunHostile("", {"--tz", "60", "--dst", "off", "--max-seconds", "300"}), 0) << runOutput;

  EXPECT_EQ(Recordings(), Sorted(want));
  EXPECT_TRUE(box.List("/mnt/hd/lost+found").empty());
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE(want[i]);
    EXPECT_EQ(LogWith("  ...renaming to '" + kData + want[i] + "'").size(), 1u);
  }
  std::vector<long long> after;
  for (const std::string &n : want) after.push_back(HostFileSize(box.Host(kData + n)));
  std::sort(sizes.begin(), sizes.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, sizes) << "every recovered recording is whole";
}

// ---------------------------------------------------------------- file names
// A recording name that begins with 0x01-0x1F. Before, the UTF-8 name repair
// read that byte as a character-table selector: 0x14 made a UCS-2 name
// without extension, 0x1F ate the next letter, and a byte missing from the
// selected table cut the name; the recording dropped out of the list and the
// second run removed its header, nav and cut list as orphans. Now the byte
// is dropped as any control byte, the rest converted as ISO 8859-9, and a
// repair that would leave no usable name is not made.
TEST_F(TextRows, NamesBeginningWithASelectorByteKeepTheirRecording) {
  struct Row {
    const char *name;
    std::string file;      // recording name on the disk
    std::string repaired;  // its name after the runs
  };
  const Row kRows[] = {
      {"0x14 two-byte selector", "\x14" "AB.rec", "AB.rec"},
      {"0x1F selector with an id", "\x1F" "Z.rec", "Z.rec"},
      {"0x03 selects a table without 0xA4", "\x03\xA4 Film.rec", "\xC2\xA4 Film.rec"},
      {"0x10 three-byte selector", "\x10\x02\xE9t\xE9.rec", "\xC3\xA9t\xC3\xA9.rec"},
      {"only the extension would be left", "\x01.rec", "\x01.rec"},
  };
  Names want;
  for (const Row &r : kRows) {
    const std::string rec = kData + r.file;
    const std::string stem = r.file.substr(0, r.file.size() - 4);
    PutRecording(rec, HostileInf{});
    PutFile(kData + stem + ".cut", "cut list of " + r.file);
    const std::string now = r.repaired.substr(0, r.repaired.size() - 4);
    for (const std::string &n : {r.repaired, r.repaired + ".inf", r.repaired + ".nav", now + ".cut"})
      want.push_back(n);
  }
  for (int run = 1; run <= 2; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_EQ(RunHostile(), 0) << runOutput;
    EXPECT_EQ(Data(), Sorted(want));
    EXPECT_TRUE(LogWith("Removed orphaned").empty());
  }
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    const std::string stem = r.file.substr(0, r.file.size() - 4);
    const std::string now = r.repaired.substr(0, r.repaired.size() - 4);
    EXPECT_EQ(box.ReadFile(kData + r.repaired), Recording(kData + r.file));
    EXPECT_EQ(box.ReadFile(kData + now + ".cut"), "cut list of " + r.file);
  }
}

// ---------------------------------------------------------------- taken names
// Every way a run moves or renames a file meets a name that is taken, by a
// file or by a link: the recovered recording's event name, the repaired file
// name and the auto-descramble folder. Nothing is replaced, a link is not
// written through, every file keeps its content; the mover picks the next
// free name or passes over the file. The renames are race-free (a hard link
// under the free name, then the old name removed; the library's tests show
// that renames racing for one name lose nothing).
TEST_F(TextRows, TakenNamesAreNeverReplacedByAMoveOrRename) {
  const std::string src = RcnStream(true, 192);
  ASSERT_FALSE(src.empty());
  PutDir("/mnt/hd/lost+found");
  ASSERT_TRUE(Tsmod(src, box.Host(kLost + "#8001.rcn"),
                    EventOptions(0x1234, "News", "2017-12-24 19:15:00", "--eit-at 55")));
  const long long lostSize = HostFileSize(box.Host(kLost + "#8001.rcn"));
  // The recovered recording's name is a dangling link into the outside.
  PutLink(kData + "News - 2017-12-24 20-15.rec", Outside("planted.rec"));
  // The repaired name of Caf\xE9.rec is taken by another recording.
  PutRecording(kData + "Caf\xE9.rec", HostileInf{});
  PutRecording(kData + "Caf\xC3\xA9.rec", HostileInf{});
  // An encrypted recording that must not be scanned goes to the
  // auto-descramble folder, where its name is a link to a file outside.
  PutSettings("StateDebug=1\r\nFixFileNames=1\r\nRemoveOrphanedFiles=1\r\nQuorrel=1\r\n");
  PutOutside("victim.rec", "outside, not a recording of the box");
  HostileInf crypted;
  crypted.crypt = CRYPT_CRYPTED;
  crypted.scanFlags = iqt_DoNotScan;
  PutRecording(kData + "Pay.rec", crypted);
  MayChange(kData + "Pay.rec.inf");  // the move marks the header
  PutLink(kData + "AutoDescramble/Pay.rec", Outside("victim.rec"));

  ASSERT_EQ(RunHostile("", {"--tz", "60", "--dst", "off", "--max-seconds", "300"}), 0) << runOutput;

  // Recovery: the link stays as it was, the recording takes the next name.
  char target[256] = "";
  ASSERT_GT(readlink(box.Host(kData + "News - 2017-12-24 20-15.rec").c_str(), target,
                     sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), Outside("planted.rec"));
  EXPECT_EQ(HostFileSize(box.Host(kData + "News - 2017-12-24 20-15-2.rec")), lostSize);
  EXPECT_FALSE(box.Exists(kData + "../../../planted.rec"));
  // Name repair: the taken name gets a number, the whole set follows.
  EXPECT_EQ(box.ReadFile(kData + "Caf\xC3\xA9.rec"), Recording(kData + "Caf\xC3\xA9.rec"));
  EXPECT_EQ(box.ReadFile(kData + "Caf\xC3\xA9-2.rec"), Recording(kData + "Caf\xE9.rec"));
  EXPECT_EQ(box.ReadFile(kData + "Caf\xC3\xA9-2.rec.inf"), Inf(HostileInf{}));
  EXPECT_FALSE(box.Exists(kData + "Caf\xE9.rec"));
  // Auto-descramble: the link is left alone, the recording lands beside it.
  struct stat st;
  ASSERT_EQ(lstat(box.Host(kData + "AutoDescramble/Pay.rec").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(box.ReadFile(kData + "AutoDescramble/Pay-2.rec"), Recording(kData + "Pay.rec"));
  EXPECT_EQ(box.ReadFile(kData + "AutoDescramble/Pay-2.rec.inf").size(), (size_t)INF_SIZE);
}

// ---------------------------------------------------------------- a long box root
// A box root of well over a thousand bytes and a recording whose box path
// nearly fills the box's 512 bytes. Before, host paths went into buffers of
// 512 or 1024 bytes: the file list dropped the recording without a word and
// the nav job could not open it (nor name its temporary nav, which is longer
// than the recording's path). Now every host-path buffer holds the longest
// root boxsim accepts plus a whole box path with a sidecar ending.
TEST_F(TextRows, ALongBoxRootLosesNoRecordingWhoseBoxPathFits) {
  // The long root sees this fixture's disk through boxsim's --disk.
  std::string root = box.root() + "/long";
  while (root.size() + 201 < kBoxRootSize - 40) root += "/" + std::string(200, 'R');
  ASSERT_LT(root.size(), kBoxRootSize);
  ASSERT_GT(root.size(), 1024u);

  // The longest path the file list admits: its header's name still fits.
  std::string rec = kData + std::string(200, 'A') + "/" + std::string(200, 'B') + "/";
  rec += std::string(kBoxPathSize - 1 - 4 - 4 - rec.size(), 'C') + ".rec";
  ASSERT_EQ(rec.size() + 4, kBoxPathSize - 1);
  HostileInf unscanned;
  unscanned.scanFlags = 0;
  PutRecording(rec, unscanned, false);
  MayChange(rec + ".inf");  // the nav job marks it scanned

  ASSERT_EQ(RunHostile("", {"--root", root, "--disk", box.Host("/mnt/hd")}), 0) << runOutput;
  EXPECT_EQ(LogWith("marked for Mvt processing"),
            Names{"1 file found, 1 file marked for Mvt processing."});
  EXPECT_GT(box.ReadFile(rec + ".nav").size(), 0u) << "the nav job built the nav";
  EXPECT_EQ(box.ReadFile(rec), Recording(rec));
}

// A root too long for the host-path buffers is refused before anything is
// made, rather than cutting paths short.
TEST_F(TextRows, ABoxRootLongerThanTheLimitIsRefused) {
  std::string root = box.root() + "/toolong";
  while (root.size() < kBoxRootSize) root += "/" + std::string(200, 'R');
  const std::string out = box.root() + "/refused.out";
  const std::string cmd = std::string(BOXSIM_PATH) + " --root " + ShellWord(root) + " " +
                          MORVANTIDE_TAP_PATH + " > " + ShellWord(out) + " 2>&1";
  int rc = system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  const std::string text = ReadHost(out);
  EXPECT_NE(text.find("is longer than 1535 bytes"), std::string::npos) << text;
  struct stat st;
  EXPECT_NE(stat((box.root() + "/toolong").c_str(), &st), 0) << "nothing was made";
}

}  // namespace
