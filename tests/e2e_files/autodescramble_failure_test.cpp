// A recording due for the auto-descramble folder while that folder cannot be
// made: the run says so, leaves the recording whole in its place without the
// scanned mark, and the next run, with a working disk, moves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/recheader/recheader.h"
#include "tests/e2e/e2e_run.h"
#include "tests/firmware/modellist.h"
#include "tests/support/tswriter.h"

namespace {

const std::string kDir = "/mnt/hd/DataFiles";
const std::string kAD = "/mnt/hd/DataFiles/AutoDescramble";

class AutoDescrambleFailureTest : public E2eRun {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    PutLanguageFile();
    PutBusybox();
    PutSettings("Quorrel=1\r\n");
    std::vector<byte> list = MakeModelList({{22010, "Test Sat 1", ST_TMSS, 4, 0}});
    PutFile(kModelListSettings, std::string(list.begin(), list.end()));
  }
  int Count(const std::string &text) const {
    int n = 0;
    for (const std::string &l : LogLines()) n += l.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(AutoDescrambleFailureTest, AFolderThatCannotBeMadeIsToldAndTheMoveWaitsForTheNextRun) {
  tsw::Writer w;
  tsw::StreamSpec spec;
  spec.pictures = 40;
  tsw::WriteSimpleStream(w, spec);
  const std::string stream(w.data.begin(), w.data.end());
  std::string inf(INF_SIZE, '\0');
  inf[INF_CRYPTFLAGS] = (char)CRYPT_CRYPTED;
  inf[INF_SCANFLAGS] = (char)iqt_DoNotScan;  // never scanned, not to be scanned: moved
  PutFile(kDir + "/Protected.rec", stream);
  PutFile(kDir + "/Protected.rec.inf", inf);
  PutFile(kDir + "/Protected.rec.nav", "protected nav");

  // Every folder or file the firmware is asked to create fails.
  ASSERT_EQ(Run("", {"--fault", "create:1+"}), 0) << runOutput;
  EXPECT_EQ(Report(kRepTapExit), "true");
  EXPECT_EQ(Count("AutoDescramble folder has been created"), 0);
  ExpectLogInOrder({"AutoDescramble folder cannot be created: no recording is moved there in this run",
                    "Now 04 " + kDir + "/Protected.rec", "  ...moving to AutoDescramble.",
                    "  ...'" + kAD + "' is not a real folder: not moved"});
  EXPECT_FALSE(box.Exists(kAD));
  EXPECT_EQ(box.ReadFile(kDir + "/Protected.rec"), stream);
  EXPECT_EQ(box.ReadFile(kDir + "/Protected.rec.nav"), "protected nav");
  std::string left = box.ReadFile(kDir + "/Protected.rec.inf");
  ASSERT_EQ(left.size(), (size_t)INF_SIZE);
  EXPECT_EQ((byte)left[INF_SCANFLAGS], iqt_DoNotScan) << "not marked scanned";

  // The next run makes the folder and moves the recording with its sidecars.
  ASSERT_EQ(Run(""), 0) << runOutput;
  ExpectLogInOrder({"AutoDescramble folder has been created", "Now 04 " + kDir + "/Protected.rec",
                    "  ...moving to AutoDescramble."});
  EXPECT_EQ(Count("not moved"), 0);
  EXPECT_FALSE(box.Exists(kDir + "/Protected.rec"));
  EXPECT_EQ(box.ReadFile(kAD + "/Protected.rec"), stream);
  EXPECT_EQ(box.ReadFile(kAD + "/Protected.rec.nav"), "protected nav");
  std::string moved = box.ReadFile(kAD + "/Protected.rec.inf");
  ASSERT_EQ(moved.size(), (size_t)INF_SIZE);
  EXPECT_EQ((byte)moved[INF_SCANFLAGS], iqt_DoNotScan | mvt_HasBeenScanned);
}

}  // namespace
