// The process list on a full disk (a small tmpfs as the work folder, filled
// so that the raw list fits and the process list does not): the run says the
// list could not be written, leaves no cut list to be processed and marks no
// recording, so the next run with room lists them all.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/FileList.h"
#include "tests/filelist/filelist_fixture.h"

namespace {

const std::string kDir = "/mnt/hd/DataFiles";
constexpr long kPage = 4096;

TEST_F(FileListTest, AProcessListCutByAFullDiskIsNeverTakenForTheList) {
  const std::string work = box.Host("/mnt/hd/tmp");
  if (mount("tmpfs", work.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here (" << strerror(errno) << ")";
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{work};

  // Long names make both lists span pages; every recording is due for its nav.
  const std::string padding(150, 'p');
  long rawSize = 0;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; i++) {
    const std::string rec = kDir + "/" + std::to_string(100 + i) + padding + ".rec";
    Put(rec, "stream");
    Put(rec + ".inf", MakeInf(InfSpec()));
    rawSize += (long)box.Host(rec).size() + 1;
    expected.push_back("02 " + rec);
  }
  // Fill the work folder, then free the raw list's pages and one more: the
  // process list, shorter than the raw list but more than a page, cannot fit.
  const std::string filler = work + "/filler";
  int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  static const char kBlock[kPage] = {};
  long filled = 0;
  while (write(fd, kBlock, sizeof kBlock) == (ssize_t)sizeof kBlock) filled += kPage;
  const long room = (rawSize + kPage - 1) / kPage * kPage + kPage;
  ASSERT_GT(filled, room);
  ASSERT_EQ(ftruncate(fd, filled - room), 0);
  close(fd);

  EXPECT_EQ(BuildFileList(kDir.c_str(), 1, 0), 0);
  EXPECT_FALSE(Exists(FILELIST_PROCESS));
  EXPECT_EQ(Matching(LogLines(), "marked for Mvt processing"), std::vector<std::string>{});
  EXPECT_EQ(Matching(LogLines(), "process list"),
            std::vector<std::string>{
                "Failed to write the process list: 40 files found, none processed in this run"});
  for (const std::string &line : expected) EXPECT_EQ(ScanFlagsOf(line.substr(3)), 0) << line;

  // With room again the same disk gives the whole list.
  ASSERT_EQ(unlink(filler.c_str()), 0);
  EXPECT_EQ(BuildFileList(kDir.c_str(), 1, 0), 1);
  std::vector<std::string> listed = ProcessList();
  std::sort(listed.begin(), listed.end());  // in find's order
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(Matching(LogLines(), "marked for Mvt processing"),
            std::vector<std::string>{"40 files found, 40 files marked for Mvt processing."});
}

}  // namespace
