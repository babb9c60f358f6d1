// Whole runs in boxsim with the check of auto-descramble results switched on:
// one original whose decrypted copy is good, one that failed three times and
// one still waiting. The first run settles the first two; a second run on the
// same disk finds nothing left to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/recheader/recheader.h"
#include "tests/e2e/e2e_run.h"
#include "tests/firmware/modellist.h"
#include "tests/support/tswriter.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kData = "/mnt/hd/DataFiles";
const std::string kAD = kData + "/AutoDescramble";

dword Tf(int year, int month, int day, int hour, int minute) {
  return (dword)tsw::MjdFromDate(year, month, day) * 65536u + (dword)(hour * 256 + minute);
}

// A header as this model writes it, already scanned and with its nav, so the
// file phase leaves the recording alone.
std::string InfBytes(int seconds, dword eventId, bool copy) {
  RecHeaderInfo info;
  memset(&info, 0, sizeof info);
  info.HeaderMagic = INF_MAGIC_BE;
  info.HeaderVersion = INF_VERSION_WRITTEN;
  info.HeaderReserved1[1] = mvt_HasBeenScanned;
  info.StartTime = Tf(2026, 12, 21, 20, 10);
  info.DurationMin = (word)(seconds / 60);
  info.DurationSec = (word)(seconds % 60);
  info.ADCopyFlag = copy ? 1 : 0;
  info.CryptFlag = copy ? CRYPT_UNCRYPTED : CRYPT_FTA;
  info.EventID = eventId;
  info.EventStartTime = Tf(2026, 12, 21, 20, 15);
  info.VideoPID = 0x200;
  info.AudioPID = 0x201;
  info.PMTPID = 0x100;
  info.PCRPID = 0x200;
  info.ServiceID = 0x101;
  snprintf(info.ServiceName, sizeof info.ServiceName, "Test One");
  std::vector<byte> buf(RECHEADER_BUFFER_SIZE);
  EXPECT_EQ(HDD_EncodeRECHeader(buf.data(), &info, ST_TMSS), 1);
  return std::string(buf.begin(), buf.begin() + INF_SIZE);
}

class AdfcRunTest : public E2eRun {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    PutLanguageFile();
    PutBusybox();
    PutSettings("ADFCEnabled=1\r\nADFCMaxTries=3\r\nADFCMaxTimeDiff=60\r\nKeepOrigin=1\r\n");
    std::vector<byte> list = MakeModelList({{22010, "Test Sat 1", ST_TMSS, 4, 0}});
    PutFile(kModelListSettings, std::string(list.begin(), list.end()));
    tsw::Writer w;
    tsw::StreamSpec spec;
    spec.pictures = 25;
    tsw::WriteSimpleStream(w, spec);
    stream.assign(w.data.begin(), w.data.end());
  }

  void PutRecording(const std::string &rec, int seconds, dword eventId, bool copy) {
    PutFile(rec, stream);
    PutFile(rec + ".inf", InfBytes(seconds, eventId, copy));
    PutFile(rec + ".nav", std::string(64 * 25, '\x02'));
  }

  // Every file below /DataFiles, relative and sorted.
  Lines Tree() const {
    Lines out;
    std::string root = box.Host(kData);
    for (auto &e : std::filesystem::recursive_directory_iterator(root))
      if (e.is_regular_file()) out.push_back(e.path().string().substr(root.size()));
    std::sort(out.begin(), out.end());
    return out;
  }
  Lines AdfcLines() const {
    Lines out;
    for (const std::string &l : LogLines()) {
      if (l.rfind("ADFC", 0) == 0 || l == "Original has been kept too") out.push_back(l);
    }
    return out;
  }

  std::string stream;
};

TEST_F(AdfcRunTest, GoodCopyKeptFailedGroupFiledAwaySecondRunDoesNothing) {
  // A good copy (10 s short) and a worse one (50 s short).
  PutRecording(kAD + "/Film.rec", 3600, 0x0101, false);
  PutRecording(kData + "/Film.rec", 3590, 0x0101, true);
  PutRecording(kData + "/Serien/Film.rec", 3550, 0x0101, true);
  // Three copies all five minutes short: failed.
  PutRecording(kAD + "/Show.rec", 1800, 0x0202, false);
  PutRecording(kData + "/Show.rec", 1500, 0x0202, true);
  PutRecording(kData + "/Serien/Show.rec", 1500, 0x0202, true);
  PutRecording(kData + "/Serien/Neu/Show.rec", 1500, 0x0202, true);
  // One short copy: the next decrypt run may still do better.
  PutRecording(kAD + "/Wait.rec", 1200, 0x0303, false);
  PutRecording(kData + "/Wait.rec", 900, 0x0303, true);
  // A recording of the same event that is not a decrypted copy.
  PutRecording(kData + "/Other/Film.rec", 3600, 0x0101, false);

  // ---------------------------------------------------------------- first run
  ASSERT_EQ(Run(""), 0) << runOutput;
  EXPECT_EQ(Report(kRepTapExit), "true");
  ExpectLogInOrder({"ADFC enabled.", "ADFC finished, keeping 'Film.rec.inf'",
                    "Original has been kept too", "ADFC failed for 'Show.rec.inf'",
                    "-------------------------------"});
  EXPECT_EQ(AdfcLines(), (Lines{"ADFC enabled.", "ADFC finished, keeping 'Film.rec.inf'",
                                "Original has been kept too", "ADFC failed for 'Show.rec.inf'"}));

  const Lines after = Tree();
  EXPECT_EQ(after, (Lines{
                       "/AutoDescramble/Wait.rec",
                       "/AutoDescramble/Wait.rec.inf",
                       "/AutoDescramble/Wait.rec.nav",
                       "/AutoDescramble_Erledigt/Film.rec",
                       "/AutoDescramble_Erledigt/Film.rec.inf",
                       "/AutoDescramble_Erledigt/Film.rec.nav",
                       "/AutoDescramble_Failed/Show-2.rec",
                       "/AutoDescramble_Failed/Show-2.rec.inf",
                       "/AutoDescramble_Failed/Show-2.rec.nav",
                       "/AutoDescramble_Failed/Show-3.rec",
                       "/AutoDescramble_Failed/Show-3.rec.inf",
                       "/AutoDescramble_Failed/Show-3.rec.nav",
                       "/AutoDescramble_Failed/Show-4.rec",
                       "/AutoDescramble_Failed/Show-4.rec.inf",
                       "/AutoDescramble_Failed/Show-4.rec.nav",
                       "/AutoDescramble_Failed/Show.rec",
                       "/AutoDescramble_Failed/Show.rec.inf",
                       "/AutoDescramble_Failed/Show.rec.nav",
                       "/Film.rec",
                       "/Film.rec.inf",
                       "/Film.rec.nav",
                       "/Other/Film.rec",
                       "/Other/Film.rec.inf",
                       "/Other/Film.rec.nav",
                       "/Wait.rec",
                       "/Wait.rec.inf",
                       "/Wait.rec.nav",
                   }));
  // The original reached the done folder whole; the failed original kept its own name.
  EXPECT_TRUE(box.ReadFile(kData + "/AutoDescramble_Erledigt/Film.rec") == stream);
  EXPECT_EQ(box.ReadFile(kData + "/AutoDescramble_Failed/Show.rec.inf"),
            InfBytes(1800, 0x0202, false));

  // ---------------------------------------------------------------- second run
  ASSERT_EQ(Run(""), 0) << runOutput;
  EXPECT_EQ(Report(kRepTapExit), "true");
  EXPECT_EQ(AdfcLines(), Lines{"ADFC enabled."});
  EXPECT_EQ(Tree(), after);
}

// With the check off nothing is paired, whatever lies on the disk.
TEST_F(AdfcRunTest, CheckOffTouchesNothing) {
  PutSettings("ADFCEnabled=0\r\n");
  PutRecording(kAD + "/Film.rec", 3600, 0x0101, false);
  PutRecording(kData + "/Film.rec", 3590, 0x0101, true);
  const Lines before = Tree();
  ASSERT_EQ(Run(""), 0) << runOutput;
  EXPECT_EQ(AdfcLines(), Lines{});
  EXPECT_EQ(Tree(), before);
}

}  // namespace
