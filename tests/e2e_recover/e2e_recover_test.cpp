// Whole runs of the plug-in inside boxsim after a file-system check: lost+found
// holds a recording (ffmpeg-made, EIT added by tsmod), its header and the nav
// the nav job built for it, under meaningless names. The run moves them into
// the recordings folder, names the recording after its event, gives it its
// header and nav, leaves what it cannot place, and then goes on as usual.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nav/NavFormat.h"
#include "tests/e2e/e2e_run.h"
#include "tests/nav/navtest.h"
#include "tests/recover/rcntest.h"

namespace {

const std::string kData = "/mnt/hd/DataFiles/";
const std::string kLost = "/mnt/hd/lost+found/";
const std::string kNamed = "News - 2017-12-24 20-15.rec";

class RecoverRun : public E2eRun {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    PutLanguageFile();
    PutBusybox();
    PutSettings("StateDebug=1\r\n");
    PutRcnModelList(box);
    box.MakeDir("/mnt/hd/lost+found");
    box.MakeDir("/mnt/hd/ProgramFiles/Settings/Morvantide");
  }
};

TEST_F(RecoverRun, LostRecordingWithHeaderAndNavIsPutTogether) {
  const std::string src = RcnStream(true, 192);
  ASSERT_FALSE(src.empty());
  // The recording as it was before the check: with its header and a nav.
  const std::string rec = kData + "Evening.rec";
  ASSERT_TRUE(Tsmod(src, box.Host(rec),
                    EventOptions(0x1234, "News", "2017-12-24 19:15:00", "--eit-at 55")));
  const std::string inf = RcnHeader(kRcnOnid, kRcnTsid, kRcnSid, 0x1234);
  ASSERT_EQ(2128u, inf.size());
  ASSERT_TRUE(box.WriteFile(rec + ".inf", inf));
  RunJob(rec);
  const std::string nav = box.ReadFile(rec + ".nav");
  ASSERT_GT(nav.size(), 8u * SDNAV_SIZE);
  const std::string header = box.ReadFile(rec + ".inf");
  const long long size = HostFileSize(box.Host(rec));
  ASSERT_GT(size, 31457280);
  // The check took their names; a header of another event and a file of
  // unknown kind lie beside them.
  ASSERT_EQ(0, rename(box.Host(rec).c_str(), box.Host(kLost + "#7001.rcn").c_str()));
  ASSERT_EQ(0, rename(box.Host(rec + ".inf").c_str(), box.Host(kLost + "#7002.rcn").c_str()));
  ASSERT_EQ(0, rename(box.Host(rec + ".nav").c_str(), box.Host(kLost + "#7003.rcn").c_str()));
  ASSERT_TRUE(box.WriteFile(kLost + "#7004", "something else"));
  const std::string otherInf = RcnHeader(kRcnOnid, kRcnTsid, kRcnSid, 0x4321);
  ASSERT_TRUE(box.WriteFile(kLost + "#7005.rcn", otherInf));
  // The nav job above logged in this process; the run's log starts afresh.
  (void)unlink(box.Host("/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log").c_str());

  ASSERT_EQ(0, Run("", {"--tz", "60", "--dst", "off", "--max-seconds", "300"})) << runOutput;
  EXPECT_EQ("true", Report(kRepTapExit));

  // The recovery logs from its own thread: its lines keep their order between
  // STATE_RCN and STATE_BuildFileList, but the state machine's next step line
  // may come anywhere among them.
  ExpectLogInOrder({"STATE_RCN", "STATE_RCNWaitThread", "STATE_BuildFileList"});
  ExpectLogInOrder({
      "STATE_RCN",
      "RCN REC: '/mnt/hd/DataFiles/#7001.rcn'",
      "  ...NWID=0x0085, PSID=0x0421, SID=0x2b66, EventID=0x1234",
      "  ...renaming to '/mnt/hd/DataFiles/" + kNamed + "'",
      "Building RCN data table...",
      "RCN INF: '/mnt/hd/DataFiles/#7002.rcn'",
      "  ...NWID=0x0085, PSID=0x0421, SID=0x2b66, EventID=0x1234",
      "  ...renaming to '/mnt/hd/DataFiles/" + kNamed + ".inf'",
      "RCN SD NAV: '/mnt/hd/DataFiles/#7003.rcn'",
      "  ...renaming to '/mnt/hd/DataFiles/" + kNamed + ".nav'",
      "STATE_BuildFileList",
      "1 file found, 0 files marked for Mvt processing.",
  });
  // The other event's header was looked at and passed over.
  const std::vector<std::string> lines = LogLines();
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                   "RCN INF: '/mnt/hd/DataFiles/#7005.rcn'"));
  EXPECT_NE(lines.end(),
            std::find(lines.begin(), lines.end(),
                      "  ...NWID=0x0085, PSID=0x0421, SID=0x2b66, EventID=0x4321"));

  std::vector<std::string> want = {"#7004", "#7005.rcn", kNamed, kNamed + ".inf",
                                   kNamed + ".nav"};
  std::sort(want.begin(), want.end());
  std::vector<std::string> have;
  for (const std::string &n : box.List("/mnt/hd/DataFiles")) {
    struct stat st;
    if (stat(box.Host(kData + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) have.push_back(n);
  }
  EXPECT_EQ(want, have);
  EXPECT_TRUE(box.List("/mnt/hd/lost+found").empty());
  EXPECT_EQ(size, HostFileSize(box.Host(kData + kNamed)));
  EXPECT_TRUE(nav == box.ReadFile(kData + kNamed + ".nav"));
  EXPECT_EQ(header.substr(0, 4), box.ReadFile(kData + kNamed + ".inf").substr(0, 4));
  EXPECT_TRUE(otherInf == box.ReadFile(kData + "#7005.rcn"));
  EXPECT_EQ("something else", box.ReadFile(kData + "#7004"));
}

TEST_F(RecoverRun, NothingToRecoverPassesStraightOn) {
  ASSERT_EQ(0, Run("")) << runOutput;
  ExpectLogInOrder({"STATE_RCN", "STATE_RCNWaitThread", "STATE_BuildFileList",
                    "0 files found, 0 files marked for Mvt processing."});
  for (const std::string &l : LogLines()) {
    EXPECT_EQ(std::string::npos, l.find("RCN ")) << l;
  }
}

}  // namespace
