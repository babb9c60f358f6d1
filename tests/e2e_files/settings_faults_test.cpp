// Every disk and memory fault boxsim can inject, at each of the first calls
// of a whole run and from there on: the user's settings and another
// application's crash check entry are never lost, emptied or reset, no new
// file is left beside them, a settings file left as it was is told in the
// log, and boxsim ends normally.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_run.h"

namespace {

const std::string kIni = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.ini";
const std::string kCrash = "/mnt/hd/ProgramFiles/Settings/CrashCheck.ini";

class SettingsFaultsTest : public E2eRun {};

TEST_F(SettingsFaultsTest, NoFaultCostsTheSettingsOrTheCrashCheckFile) {
  // The user's values, one saved key missing: a write-back adds it.
  const std::string original =
      "; mine\r\nOsdX=100\r\nOsdY=50\r\nBarColor=ffffff00\r\nTextColor=ffffffff\r\n"
      "Transparency=255\r\nInfoKey=65559\r\nQuorrel=0\r\n"
      "AutoDescrambleTimeStart=0200\r\nAutoDescrambleTimeEnd=0400\r\n"
      "IgnoreCryptedPacketsStartms=3000\r\nIgnoreCryptedPacketsms=500\r\n"
      "RemoveOrphanedFiles=1\r\nScanOnlyTopDir=0\r\nADFCEnabled=0\r\n"
      "ADFCMaxTries=3\r\nADFCMaxTimeDiff=60\r\nStateDebug=1\r\n";
  const std::string writtenBack = original + "ADTimerModeAuto=0\r\n";
  const std::string crash = "OtherTap=1\r\nMorvantide=1\r\n";
  const std::string crashMarked = "OtherTap=1\r\nMorvantide=0\r\n";
  static const char *const kFaults[] = {"fopen", "fread", "fwrite", "fseek", "create",
                                        "delete", "changedir", "findfirst", "memalloc"};
  PutLanguageFile();
  PutBusybox();
  int keptAsItWas = 0, writtenBackWhole = 0, crashKept = 0;
  for (const char *fault : kFaults) {
    for (int n = 1; n <= 6; n++) {
      for (const char *from : {"", "+"}) {
        const std::string spec = std::string(fault) + ":" + std::to_string(n) + from;
        SCOPED_TRACE(spec);
        PutSettings(original);
        PutFile(kCrash, crash);
        ASSERT_EQ(Run("", {"--fault", spec}), 0) << runOutput;
        const std::string ini = box.ReadFile(kIni), marks = box.ReadFile(kCrash);
        EXPECT_TRUE(ini == original || ini == writtenBack) << ini;
        EXPECT_TRUE(marks == crash || marks == crashMarked) << marks;
        EXPECT_FALSE(box.Exists(kIni + ".new"));
        EXPECT_FALSE(box.Exists(kCrash + ".new"));
        // A run that got as far as the settings tells when it left them.
        bool launched = false, told = false, noLanguage = false;
        for (const std::string &l : LogLines()) {
          launched |= l.rfind("Launching ", 0) == 0;
          told |= l.rfind("Morvantide.ini cannot be", 0) == 0;
          noLanguage |= l == "Language file is missing!";
        }
        EXPECT_TRUE(launched);
        if (ini == original && !noLanguage) { EXPECT_TRUE(told); }
        if (ini == writtenBack) { EXPECT_FALSE(told); }
        keptAsItWas += ini == original;
        writtenBackWhole += ini == writtenBack;
        crashKept += marks == crash;
      }
    }
  }
  // The table reaches both outcomes: faults that stop the write-back and
  // faults it survives.
  EXPECT_GT(keptAsItWas, 0);
  EXPECT_GT(writtenBackWhole, 0);
  EXPECT_GT(crashKept, 0);
}

}  // namespace
