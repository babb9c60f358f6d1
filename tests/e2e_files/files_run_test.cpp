// The file phase of whole runs in boxsim: a disk on which every cheap repair
// and each kind of listing is due, run twice; the second run must find nothing
// left to repair and must not list what the first run settled.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/recheader/recheader.h"
#include "tests/e2e/e2e_run.h"
#include "tests/firmware/modellist.h"
#include "tests/support/tswriter.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kDir = "/mnt/hd/DataFiles";
const std::string kAD = "/mnt/hd/DataFiles/AutoDescramble";
const std::string kBad = kDir + "/Caf\xE9 Noir.rec";            // ISO 8859-9 e acute
const std::string kGood = kDir + "/Caf\xC3\xA9 Noir.rec";       // the same in UTF-8

// TF time of a date (MJD * 65536 + hour * 256 + minute).
dword Tf(int year, int month, int day, int hour, int minute) {
  return (dword)tsw::MjdFromDate(year, month, day) * 65536u + (dword)(hour * 256 + minute);
}

struct Inf {
  byte crypt = 0, scanFlags = 0, serviceType = 0, ciPlus = 0;
  dword start = 0;
};

std::string InfBytes(const Inf &i) {
  std::string s(INF_SIZE, '\0');
  s[INF_CRYPTFLAGS] = (char)i.crypt;
  s[INF_SCANFLAGS] = (char)i.scanFlags;
  s[INF_SERVICETYPE] = (char)i.serviceType;
  s[INF_CIPLUSFLAG] = (char)i.ciPlus;
  for (int b = 0; b < 4; b++) s[INF_STARTTIME + b] = (char)(byte)(i.start >> (8 * b));
  return s;
}

// An MPEG-2 recording of n pictures (about 17 packets each).
std::string Stream(int pictures) {
  tsw::Writer w;
  tsw::StreamSpec spec;
  spec.pictures = pictures;
  tsw::WriteSimpleStream(w, spec);
  return std::string(w.data.begin(), w.data.end());
}

class FilesRunTest : public E2eRun {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    PutLanguageFile();
    PutBusybox();
    PutSettings("Quorrel=1\r\nRemoveOrphanedFiles=1\r\nFixFileNames=1\r\n");
    // Quorrel needs the model list; boxsim's default model, recording ".rec".
    std::vector<byte> list = MakeModelList({{22010, "Test Sat 1", ST_TMSS, 4, 0}});
    PutFile(kModelListSettings, std::string(list.begin(), list.end()));
  }

  std::string Get(const std::string &p) const { return box.ReadFile(p); }
  bool Exists(const std::string &p) const { return box.Exists(p); }
  int ScanFlags(const std::string &rec) const {
    std::string inf = Get(rec + ".inf");
    return inf.size() == INF_SIZE ? (byte)inf[INF_SCANFLAGS] : -1;
  }
  long FileTime(const std::string &p) const {
    struct stat st;
    return stat(box.Host(p).c_str(), &st) == 0 ? (long)st.st_mtime : -1;
  }
  Lines Matching(const std::string &text) const {
    Lines out;
    for (const std::string &l : LogLines()) {
      if (l.find(text) != std::string::npos) out.push_back(l);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  Lines ProcessList() const {
    Lines out;
    std::string text = Get("/mnt/hd/tmp/MvtFileListProcess.txt");
    size_t pos = 0;
    while (pos < text.size()) {
      size_t e = text.find('\n', pos);
      if (e == std::string::npos) e = text.size();
      out.push_back(text.substr(pos, e - pos));
      pos = e + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FilesRunTest, EveryRepairOnceAndNothingTwice) {
  const std::string small = Stream(60), big = Stream(2000);  // big: enough to rebuild an .inf
  ASSERT_GT(big.size(), 30000u * 188);
  const dword recorded = Tf(2025, 6, 1, 20, 15);
  Inf tv;
  tv.start = recorded;

  // scanned for its nav
  PutFile(kDir + "/Film.rec", small);
  PutFile(kDir + "/Film.rec.inf", InfBytes(tv));
  // nothing to do
  PutFile(kDir + "/WithNav.rec", small);
  PutFile(kDir + "/WithNav.rec.inf", InfBytes(tv));
  PutFile(kDir + "/WithNav.rec.nav", std::string(64, 'n'));
  // an empty header and a missing one: rebuilt from the stream
  PutFile(kDir + "/EmptyInf.rec", big);
  PutFile(kDir + "/EmptyInf.rec.inf", "");
  PutFile(kDir + "/EmptyInf.rec.nav", std::string(64, 'n'));
  PutFile(kDir + "/NoInf.rec", big);
  // recorded with an unset clock
  PutFile(kDir + "/Old.rec", small);
  PutFile(kDir + "/Old.rec.inf", InfBytes(tv));
  PutFile(kDir + "/Old.rec.nav", std::string(64, 'n'));
  struct timespec epoch[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, box.Host(kDir + "/Old.rec").c_str(), epoch, 0), 0);
  // orphans
  PutFile(kDir + "/Gone.rec.nav", "nav");
  PutFile(kDir + "/Gone.cut", "cut");
  // a name the box cannot show
  PutFile(kBad, small);
  PutFile(kBad + ".inf", InfBytes(tv));
  PutFile(kBad + ".nav", std::string(64, 'n'));
  PutFile(kDir + "/Caf\xE9 Noir.cut", "cut list");
  // never scanned, marked do-not-scan: moved without a scan
  Inf protectedInf = tv;
  protectedInf.crypt = CRYPT_CRYPTED;
  protectedInf.scanFlags = iqt_DoNotScan;
  PutFile(kDir + "/Protected.rec", small);
  PutFile(kDir + "/Protected.rec.inf", InfBytes(protectedInf));
  PutFile(kDir + "/Protected.rec.nav", "protected nav");
  PutFile(kDir + "/Protected.cut", "protected cut");
  // CI+ without nav: told once
  Inf ci = tv;
  ci.ciPlus = 1;
  PutFile(kDir + "/CIPlus.rec", small);
  PutFile(kDir + "/CIPlus.rec.inf", InfBytes(ci));
  // in use
  PutFile(kDir + "/Playing.rec", small);
  PutFile(kDir + "/Playing.rec.inf", InfBytes(tv));
  PutFile(kDir + "/Live.rec", small);
  PutFile(kDir + "/Live.rec.inf", InfBytes(tv));
  // radio without nav, and a folder the builder leaves alone
  Inf radio = tv;
  radio.serviceType = 1;
  PutFile(kDir + "/Radio.rec", small);
  PutFile(kDir + "/Radio.rec.inf", InfBytes(radio));
  PutFile(kDir + "/Keep-/Skip.rec", small);
  PutFile(kDir + "/Keep-/Skip.rec.nav", "");

  // Two nav scans of 7 MB take more than the default limit of simulated time.
  const std::vector<std::string> opts = {"--playing", kDir + "/Playing.rec", "--recording",
                                         kDir + "/Live.rec", "--max-seconds", "900"};

  // ---------------------------------------------------------------- first run
  ASSERT_EQ(Run("", opts), 0) << runOutput;
  EXPECT_EQ(Report(kRepTapExit), "true");

  EXPECT_EQ(Matching("Removed orphaned"),
            (Lines{"Removed orphaned '" + kDir + "/Gone.cut'",
                   "Removed orphaned '" + kDir + "/Gone.rec.nav'"}));
  EXPECT_FALSE(Exists(kDir + "/Gone.cut"));
  EXPECT_FALSE(Exists(kDir + "/Gone.rec.nav"));

  EXPECT_EQ(Matching("Corrected file time stamp"),
            Lines{"Corrected file time stamp of '" + kDir + "/Old.rec' to 2025-06-01 20:15"});
  EXPECT_EQ(FileTime(kDir + "/Old.rec"),
            (long)(tsw::MjdFromDate(2025, 6, 1) - 40587) * 86400 + 20 * 3600 + 15 * 60);

  // The name repair took the whole set along.
  EXPECT_FALSE(Exists(kBad));
  EXPECT_EQ(Get(kGood), small);
  EXPECT_EQ(Get(kGood + ".inf"), InfBytes(tv));
  EXPECT_EQ(Get(kDir + "/Caf\xC3\xA9 Noir.cut"), "cut list");

  for (const char *name : {"EmptyInf", "NoInf"}) {
    SCOPED_TRACE(name);
    std::string rec = kDir + "/" + name + ".rec";
    EXPECT_EQ(Get(rec + ".inf").size(), (size_t)INF_SIZE);
    ExpectLogInOrder({"Missing INF '" + rec + "'", "  ...successfully recreated the .inf"});
  }

  EXPECT_EQ(Matching("marked for Mvt processing"),
            Lines{"11 files found, 6 files marked for Mvt processing."});
  EXPECT_EQ(ProcessList(), (Lines{"01 " + kDir + "/EmptyInf.rec", "02 " + kDir + "/Film.rec",
                                  "02 " + kDir + "/Live.rec", "02 " + kDir + "/Playing.rec",
                                  "03 " + kDir + "/NoInf.rec", "04 " + kDir + "/Protected.rec"}));

  // In use: logged and left alone.
  ExpectLogInOrder({"Now 02 " + kDir + "/Playing.rec", "  ...file is currently playing"});
  ExpectLogInOrder({"Now 02 " + kDir + "/Live.rec", "  ...file is currently recording"});
  EXPECT_FALSE(Exists(kDir + "/Playing.rec.nav"));
  EXPECT_FALSE(Exists(kDir + "/Live.rec.nav"));

  // Moved to the auto-descramble folder with its sidecars, marked scanned.
  ExpectLogInOrder({"Now 04 " + kDir + "/Protected.rec", "  ...moving to AutoDescramble."});
  EXPECT_FALSE(Exists(kDir + "/Protected.rec"));
  EXPECT_FALSE(Exists(kDir + "/Protected.rec.inf"));
  EXPECT_EQ(Get(kAD + "/Protected.rec"), small);
  EXPECT_EQ(Get(kAD + "/Protected.rec.nav"), "protected nav");
  EXPECT_EQ(Get(kAD + "/Protected.cut"), "protected cut");
  EXPECT_EQ(ScanFlags(kAD + "/Protected.rec"), iqt_DoNotScan | mvt_HasBeenScanned);

  EXPECT_EQ(Matching("might be a CI+ recording"),
            Lines{"'" + kDir + "/CIPlus.rec' might be a CI+ recording. Ignoring it."});
  EXPECT_EQ(ScanFlags(kDir + "/CIPlus.rec"), mvt_HasBeenScanned);
  EXPECT_FALSE(Exists(kDir + "/CIPlus.rec.nav"));

  // The scanned recordings have their nav now; the hyphen folder is untouched.
  EXPECT_GT(Get(kDir + "/Film.rec.nav").size(), 0u);
  EXPECT_EQ(ScanFlags(kDir + "/Film.rec"), mvt_HasBeenScanned);
  EXPECT_FALSE(Exists(kDir + "/Radio.rec.nav"));
  EXPECT_TRUE(Exists(kDir + "/Keep-/Skip.rec.nav"));

  // ---------------------------------------------------------------- second run
  ASSERT_EQ(Run("", opts), 0) << runOutput;
  for (const char *once : {"Removed orphaned", "Corrected file time stamp", "Missing INF",
                           "might be a CI+ recording", "moving to AutoDescramble"}) {
    SCOPED_TRACE(once);
    EXPECT_EQ(Matching(once), Lines{});
  }
  EXPECT_EQ(Matching("marked for Mvt processing"),
            Lines{"11 files found, 2 files marked for Mvt processing."});
  // Only the recordings that were in use are still due.
  EXPECT_EQ(ProcessList(), (Lines{"02 " + kDir + "/Live.rec", "02 " + kDir + "/Playing.rec"}));
  EXPECT_EQ(Get(kAD + "/Protected.rec"), small);
  EXPECT_EQ(Get(kGood), small);
}

}  // namespace
