// The check of auto-descramble results on a real disk folder of the simulated
// receiver: originals in /DataFiles/AutoDescramble, decrypted copies elsewhere,
// headers made by the header encoder, small real streams as recordings. Each
// case says where every file must be after the check and what it logs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "autodescramble/ADFailCheckSub.h"
#include "lib/recheader/recheader.h"
#include "tests/firmware/modellist.h"
#include "tests/support/boxhost.h"
#include "tests/support/tswriter.h"

namespace {

using Lines = std::vector<std::string>;

// Builds folders of originals and copies, runs the check's state machine to its end and then looks
// at which files stay, vanish or move and at the exact log. Originals and copies belong together
// by event id and event start in their headers, not by name; the copy flag and the length decide
// what a copy is worth. The state machine does one step per call and keeps its state, settings and
// file list in globals, which the fixture resets for each test. Table tests also rebuild the disk
// folder for each row, so rows do not see each other's files.
const std::string kData = "/mnt/hd/DataFiles";
const std::string kAD = kData + "/AutoDescramble";
const std::string kFailed = kData + "/AutoDescramble_Failed";
const std::string kDone = kData + "/AutoDescramble_Erledigt";
const std::string kLog = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.log";

// Day number in the upper 16 bits, then hour and minute in one byte each; 20:15 ends in 0x140F.
// Adding 1 to such a value is therefore one minute.
dword Tf(int year, int month, int day, int hour, int minute) {
  return (dword)tsw::MjdFromDate(year, month, day) * 65536u + (dword)(hour * 256 + minute);
}
// Used by the default values of Hdr and by kOrig and kCases. Objects of one source file are
// initialised in the order of their definition, so this one has to stay above them.
const dword kEventStart = Tf(2026, 12, 20, 20, 15);

// A header as the receiver writes it for this model.
struct Hdr {
  // Length in whole seconds; InfBytes splits it into the minutes and seconds of the header, 3590
  // becoming 59 and 50.
  int seconds = 3600;
  // Together with eventStart this pairs a copy with its original. Only ids that fit 16 bits can
  // pair.
  dword eventId = 0x1234;
  dword eventStart = kEventStart;
  // Marks a decrypted copy. A recording outside the auto-descramble folder without this mark is
  // ignored, even if its event is the same.
  bool copy = false;
  // Start of the recording itself, not of the event. It plays no part in pairing, but a header
  // with 0 here is passed over.
  dword start = Tf(2026, 12, 20, 20, 10);
};

// Encodes a header and cuts it to the size of an ".inf" file, as the encoder needs a larger
// buffer. Tests also change or shorten the returned bytes to get unusable headers.
std::string InfBytes(const Hdr &h) {
  RecHeaderInfo info;
  memset(&info, 0, sizeof info);
  info.HeaderMagic = INF_MAGIC_BE;
  info.HeaderVersion = INF_VERSION_WRITTEN;
  info.StartTime = h.start;
  info.DurationMin = (word)(h.seconds / 60);
  info.DurationSec = (word)(h.seconds % 60);
  info.ADCopyFlag = h.copy ? 1 : 0;
  info.EventID = h.eventId;
  info.EventStartTime = h.eventStart;
  info.VideoPID = 0x200;
  info.AudioPID = 0x201;
  snprintf(info.ServiceName, sizeof info.ServiceName, "Test One");
  std::vector<byte> buf(RECHEADER_BUFFER_SIZE);
  EXPECT_EQ(HDD_EncodeRECHeader(buf.data(), &info, ST_TMSS), 1);
  return std::string(buf.begin(), buf.begin() + INF_SIZE);
}

// Built once and then reused, so every recording has the same content. A test can thus tell that a
// moved recording is complete, but needs the header to tell which member of a group it was.
std::string Stream() {
  static std::string s;
  if (s.empty()) {
    tsw::Writer w;
    tsw::StreamSpec spec;
    spec.pictures = 12;
    tsw::WriteSimpleStream(w, spec);
    s.assign(w.data.begin(), w.data.end());
  }
  return s;
}

// Starts every test with an idle state machine, 60 seconds allowed difference, three tries and the
// original not kept. The machine is called directly, one step at a time, or through RunCheck.
class AdfcTest : public BoxHostTest {
 protected:
  void SetUp() override {
    ForgetModelList();
    std::vector<byte> list = MakeModelList({{22010, "Test Sat 1", ST_TMSS, 4, 0}});
    ASSERT_TRUE(box.WriteFile(kModelListSettings, std::string(list.begin(), list.end())));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Morvantide"));
    ASSERT_TRUE(box.MakeDir(kData));
    ADFCMaxTimeDiff = 60;
    ADFCMaxTries = 3;
    KeepOriginEnabled = 0;
    // With this off the log holds only results; tests that expect state names switch it on.
    StateDebug = 0;
    // The state outlives a test. One that stopped halfway would otherwise leave the next test to
    // begin in the middle of a check.
    ADFCState = ADFC_Init;
    LastADFCState = -1;
  }
  void TearDown() override { ForgetModelList(); }

  // A recording with header, nav and stream at a box path ("/mnt/hd/.../X.rec").
  void PutRecording(const std::string &rec, const Hdr &h) {
    ASSERT_TRUE(box.WriteFile(rec, Stream()));
    ASSERT_TRUE(box.WriteFile(rec + ".inf", InfBytes(h)));
    ASSERT_TRUE(box.WriteFile(rec + ".nav", std::string(64, '\x01')));
  }

  // Runs the check to its end; the number of calls it took (-1: never ended).
  int RunCheck() {
    for (int calls = 1; calls <= 10000; calls++) {
      if (ADFailCheck_StateMachine()) return calls;
    }
    return -1;
  }

  Lines LogLines() const {
    Lines out;
    std::string text = box.ReadFile(kLog);
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      // Cuts the first 20 characters, the time stamp with its blank. Shorter lines are kept whole.
      out.push_back(line.size() >= 20 ? line.substr(20) : line);
      pos = end + 2;
    }
    return out;
  }
};

// ---------------------------------------------------------------- one folder per step
TEST_F(AdfcTest, EmptyFolderEndsOnTheThirdCall) {
  StateDebug = 1;
  ASSERT_TRUE(box.MakeDir(kAD));
  EXPECT_EQ(ADFailCheck_StateMachine(), 0);
  EXPECT_EQ(ADFCState, ADFC_ADDirFileCount);
  EXPECT_EQ(ADFailCheck_StateMachine(), 0);
  EXPECT_EQ(ADFCState, ADFC_Done);
  EXPECT_EQ(ADFailCheck_StateMachine(), 1);
  EXPECT_EQ(ADFCState, ADFC_Init);
  EXPECT_EQ(LogLines(), (Lines{"ADFC_Init", "ADFC_ADDirFileCount", "ADFC_Done"}));
}

// The copy would pair with an original, but there is none, so it must be left as it is and nothing
// logged.
TEST_F(AdfcTest, MissingFolderEndsWithoutTouchingAnything) {
  PutRecording(kData + "/Film.rec", {3600, 0x1234, kEventStart, true});
  EXPECT_EQ(RunCheck(), 3);
  EXPECT_TRUE(box.Exists(kData + "/Film.rec.inf"));
  EXPECT_EQ(LogLines(), Lines{});
}

// Steps 0-2, then one call per folder (DataFiles, Other, Sub, Sub/Deeper; the
// auto-descramble folder is left out), then sort, analyse and done.
TEST_F(AdfcTest, FullScanTakesOneCallPerFolderBreadthFirst) {
  StateDebug = 1;
  PutRecording(kAD + "/Film.rec", {3600});
  PutRecording(kData + "/Sub/Deeper/Film.rec", {3590, 0x1234, kEventStart, true});
  ASSERT_TRUE(box.MakeDir(kData + "/Other"));
  // Three steps before the search, one call for each of the four folders and three steps after it:
  // ten calls.
  EXPECT_EQ(RunCheck(), 3 + 4 + 3);
  EXPECT_EQ(LogLines(), (Lines{"ADFC_Init", "ADFC_ADDirFileCount", "ADFC_ADDirFileScan",
                               "ADFC_FullScan", "ADFC_Sort", "ADFC_Analyze",
                               "ADFC finished, keeping 'Film.rec.inf'", "ADFC_Done"}));
  // The copy is ten seconds short, well within the allowed 60, so the original is no longer
  // needed.
  EXPECT_FALSE(box.Exists(kAD + "/Film.rec"));
  EXPECT_TRUE(box.Exists(kData + "/Sub/Deeper/Film.rec"));
}

// ---------------------------------------------------------------- decisions
enum Where { Stays, Gone, InFailed, InDone };

// One recording, where it is put and where it and its side files must be after the check.
struct FileCase {
  const char *path;  // below /mnt/hd/DataFiles; originals in AutoDescramble
  Hdr hdr;
  Where where;
};

struct Case {
  const char *name;
  std::vector<FileCase> files;
  // In seconds, in number of copies, and as a switch; they are copied to the check's settings for
  // the row.
  int maxDiff, maxTries, keepOrigin;
  // The complete log of the row, so an empty list means that nothing may be logged.
  Lines log;
};

// An hour long with the copy flag clear; the other rows measure their copies against these 3600
// seconds.
const Hdr kOrig{3600};
// A marked copy of the same event as kOrig. Copy(3550) is 50 seconds short, Copy(3605) five
// seconds too long.
Hdr Copy(int seconds) { return Hdr{seconds, 0x1234, kEventStart, true}; }

// A copy is good when it is between 0 and maxDiff seconds shorter than the original, both
// included: 3540 of 3600 is good, 3539 is not. The good copy with the smallest difference is kept
// and the others go. Without a good copy the group waits until it has maxTries copies and is then
// moved to the failed folder. A longer copy counts as a try, but does not fail a group on its own.
// In the row with 12000 and 1000 seconds the difference is 11000, too large to count at all.
static const Case kCases[] = {
    {"best copy kept, original and worse copy deleted",
     {{"/AutoDescramble/Film.rec", kOrig, Gone},
      {"/A/Film.rec", Copy(3550), Gone},
      {"/B/Film.rec", Copy(3590), Stays}},
     60, 3, 0, {"ADFC finished, keeping 'Film.rec.inf'"}},
    {"two copies 300 s short: nothing yet",
     {{"/AutoDescramble/Film.rec", kOrig, Stays},
      {"/A/Film.rec", Copy(3300), Stays},
      {"/B/Film.rec", Copy(3300), Stays}},
     60, 3, 0, {}},
    {"third short copy: the group goes to the failed folder",
     {{"/AutoDescramble/Film.rec", kOrig, InFailed},
      {"/A/Film.rec", Copy(3300), InFailed},
      {"/B/Film.rec", Copy(3300), InFailed},
      {"/C/Film.rec", Copy(3300), InFailed}},
     60, 3, 0, {"ADFC failed for 'Film.rec.inf'"}},
    {"a longer copy is no good and alone does nothing",
     {{"/AutoDescramble/Film.rec", kOrig, Stays}, {"/A/Film.rec", Copy(3605), Stays}},
     60, 1, 0, {}},
    {"a longer copy counts as a try",
     {{"/AutoDescramble/Film.rec", kOrig, InFailed},
      {"/A/Film.rec", Copy(3605), InFailed},
      {"/B/Film.rec", Copy(3000), InFailed}},
     60, 2, 0, {"ADFC failed for 'Film.rec.inf'"}},
    {"copy flag clear: not a copy",
     {{"/AutoDescramble/Film.rec", kOrig, Stays},
      {"/A/Film.rec", Hdr{3600, 0x1234, kEventStart, false}, Stays}},
     60, 1, 0, {}},
    {"other event id or event start: not a copy",
     {{"/AutoDescramble/Film.rec", kOrig, Stays},
      {"/A/Film.rec", Hdr{3600, 0x1235, kEventStart, true}, Stays},
      {"/B/Film.rec", Hdr{3600, 0x1234, kEventStart + 1, true}, Stays}},
     60, 1, 0, {}},
    {"an event id beyond 16 bits is kept short in the list and never pairs",
     {{"/AutoDescramble/Film.rec", Hdr{3600, 0x10042, kEventStart}, Stays},
      {"/A/Film.rec", Hdr{3600, 0x10042, kEventStart, true}, Stays}},
     60, 1, 0, {}},
    {"a copy below the auto-descramble folder is never found",
     {{"/AutoDescramble/Film.rec", kOrig, Stays},
      {"/AutoDescramble/Sub/Film.rec", Copy(3600), Stays}},
     60, 1, 0, {}},
    {"equal differences: the first copy found is kept",
     {{"/AutoDescramble/Film.rec", kOrig, Gone},
      {"/A/Film.rec", Copy(3570), Stays},
      {"/B/Film.rec", Copy(3570), Gone}},
     60, 3, 0, {"ADFC finished, keeping 'Film.rec.inf'"}},
    {"exactly the allowed difference is good",
     {{"/AutoDescramble/Film.rec", kOrig, Gone}, {"/A/Film.rec", Copy(3540), Stays}},
     60, 3, 0, {"ADFC finished, keeping 'Film.rec.inf'"}},
    {"a second too short with one try: failed",
     {{"/AutoDescramble/Film.rec", kOrig, InFailed}, {"/A/Film.rec", Copy(3539), InFailed}},
     60, 1, 0, {"ADFC failed for 'Film.rec.inf'"}},
    {"short by 10000 s or more never counts, whatever the tries",
     {{"/AutoDescramble/Long.rec", Hdr{12000}, Stays}, {"/A/Long.rec", Copy(1000), Stays}},
     60, 1, 0, {}},
    {"keep origin: original to the done folder, chosen copy stays, other copy deleted",
     {{"/AutoDescramble/Film.rec", kOrig, InDone},
      {"/A/Copy A.rec", Copy(3550), Gone},
      {"/B/Copy B.rec", Copy(3590), Stays}},
     60, 3, 1, {"ADFC finished, keeping 'Copy B.rec.inf'", "Original has been kept too"}},
    {"groups are settled each on its own",
     {{"/AutoDescramble/Film.rec", kOrig, Gone},
      {"/AutoDescramble/Show.rec", Hdr{1800, 0x0042, kEventStart}, InFailed},
      {"/A/Show.rec", Hdr{1000, 0x0042, kEventStart, true}, InFailed},
      {"/A/Film.rec", Copy(3599), Stays}},
     60, 1, 0, {"ADFC finished, keeping 'Film.rec.inf'", "ADFC failed for 'Show.rec.inf'"}},
    {"a copy with a different name is paired by its event",
     {{"/AutoDescramble/Film.rec", kOrig, Gone}, {"/A/Film (2).rec", Copy(3600), Stays}},
     60, 3, 0, {"ADFC finished, keeping 'Film (2).rec.inf'"}},
};

// Every file is looked for in three places, its old one, the failed folder and the done folder,
// each time with its side files. A file marked Gone must be in none of them, which also catches a
// deletion that was turned into a move.
TEST_F(AdfcTest, GroupsAreKeptDeletedOrFiledAway) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    RemoveTree(box.Host(kData));
    // The log lies outside the data folder and is removed separately; lines of the row before
    // would spoil the exact comparison.
    unlink(box.Host(kLog).c_str());
    ASSERT_TRUE(box.MakeDir(kAD));
    for (const FileCase &f : c.files) PutRecording(kData + f.path, f.hdr);
    ADFCMaxTimeDiff = c.maxDiff;
    ADFCMaxTries = c.maxTries;
    KeepOriginEnabled = c.keepOrigin;

    EXPECT_GT(RunCheck(), 0);

    for (const FileCase &f : c.files) {
      std::string at = kData + f.path;
      // Includes the leading '/', so it can be appended to a folder directly.
      std::string name = at.substr(at.rfind('/'));
      SCOPED_TRACE(f.path);
      bool stays = f.where == Stays;
      for (const char *ext : {"", ".inf", ".nav"}) {
        EXPECT_EQ(box.Exists(at + ext), stays) << ext;
        EXPECT_EQ(box.Exists(kFailed + name + ext), f.where == InFailed) << ext;
        // Looks by name only. This is why the row that keeps the original gives its copies other
        // names: a copy also called Film.rec would be found here as the original that was moved.
        EXPECT_EQ(box.Exists(kDone + name + ext), f.where == InDone) << ext;
      }
      if (f.where != Gone) {
        // Moved recordings must still have their full content, not just an entry in the folder.
        std::string rec = stays ? at : (f.where == InFailed ? kFailed : kDone) + name;
        EXPECT_TRUE(box.ReadFile(rec) == Stream()) << rec;
      }
    }
    EXPECT_EQ(LogLines(), c.log);
  }
}

// Several members of the failed group carry the same name: none is replaced.
TEST_F(AdfcTest, FailedMoveKeepsEveryMemberUnderItsOwnName) {
  ADFCMaxTries = 2;
  ASSERT_TRUE(box.MakeDir(kAD));
  PutRecording(kAD + "/Film.rec", kOrig);
  PutRecording(kData + "/A/Film.rec", Copy(3000));
  PutRecording(kData + "/B/Film.rec", Copy(3100));
  ASSERT_TRUE(box.WriteFile(kFailed + "/Film.rec", "earlier"));
  EXPECT_GT(RunCheck(), 0);
  // The older file must come through unchanged; the moves may not write over it.
  EXPECT_EQ(box.ReadFile(kFailed + "/Film.rec"), "earlier");
  EXPECT_EQ(box.List(kFailed),
            (Lines{"Film-2.rec", "Film-2.rec.inf", "Film-2.rec.nav", "Film-3.rec", "Film-3.rec.inf",
                   "Film-3.rec.nav", "Film-4.rec", "Film-4.rec.inf", "Film-4.rec.nav", "Film.rec"}));
  EXPECT_EQ(box.List(kAD), Lines{});
}

// A member that already lies in the failed folder (an earlier check could not
// move its original) keeps its name there.
TEST_F(AdfcTest, MemberAlreadyInFailedFolderKeepsItsName) {
  ADFCMaxTries = 1;
  ASSERT_TRUE(box.MakeDir(kAD));
  PutRecording(kAD + "/Film.rec", kOrig);
  PutRecording(kFailed + "/Film.rec", Copy(3000));
  EXPECT_GT(RunCheck(), 0);
  EXPECT_EQ(box.List(kFailed), (Lines{"Film-2.rec", "Film-2.rec.inf", "Film-2.rec.nav", "Film.rec",
                                      "Film.rec.inf", "Film.rec.nav"}));
  // The streams are equal, so the header proves that the numbered file is the original and the
  // other one the copy.
  EXPECT_EQ(box.ReadFile(kFailed + "/Film-2.rec.inf"), InfBytes(kOrig));
  EXPECT_EQ(box.List(kAD), Lines{});
}

// A failed folder that cannot be made: every member stays where it is (and
// nothing lands in the folder above).
TEST_F(AdfcTest, FailedGroupStaysWhenItsFolderCannotBeMade) {
  ADFCMaxTries = 1;
  ASSERT_TRUE(box.MakeDir(kAD));
  ASSERT_TRUE(box.WriteFile(kFailed, "a file where the folder belongs"));
  PutRecording(kAD + "/Film.rec", kOrig);
  PutRecording(kData + "/A/Film.rec", Copy(3000));
  EXPECT_GT(RunCheck(), 0);
  EXPECT_EQ(box.List(kAD), (Lines{"Film.rec", "Film.rec.inf", "Film.rec.nav"}));
  EXPECT_EQ(box.List(kData + "/A"), (Lines{"Film.rec", "Film.rec.inf", "Film.rec.nav"}));
  // The list of the parent folder would show any member that was moved one level too high.
  EXPECT_EQ(box.List(kData), (Lines{"A", "AutoDescramble", "AutoDescramble_Failed"}));
  EXPECT_EQ(LogLines(), Lines{"ADFC failed for 'Film.rec.inf'"});
}

// With the original to be kept, a move that fails must not become a deletion.
TEST_F(AdfcTest, OriginalToKeepStaysWhenItCannotBeMoved) {
  KeepOriginEnabled = 1;
  ASSERT_TRUE(box.MakeDir(kAD));
  ASSERT_TRUE(box.WriteFile(kDone, "a file where the folder belongs"));
  PutRecording(kAD + "/Film.rec", kOrig);
  PutRecording(kData + "/A/Film.rec", Copy(3550));
  PutRecording(kData + "/B/Film.rec", Copy(3590));
  EXPECT_GT(RunCheck(), 0);
  EXPECT_TRUE(box.ReadFile(kAD + "/Film.rec") == Stream());
  EXPECT_TRUE(box.Exists(kAD + "/Film.rec.inf"));
  EXPECT_TRUE(box.Exists(kData + "/B/Film.rec"));
  EXPECT_FALSE(box.Exists(kData + "/A/Film.rec"));
  EXPECT_EQ(box.List(kData), (Lines{"A", "AutoDescramble", "AutoDescramble_Erledigt", "B"}));
  EXPECT_EQ(LogLines(), (Lines{"ADFC finished, keeping 'Film.rec.inf'",
                               "  ...could not move the original, left in place"}));
}

// ---------------------------------------------------------------- what is passed over
struct SkipCase {
  const char *name;
  std::string origInf;  // header bytes of the original
  bool copyRecording;   // the copy's recording exists
  bool copyAsMpg;       // the copy's recording is "Film.mpg" beside "Film.rec.inf"
  // False means that the original is still there with its header.
  bool kept;            // the copy is taken and the original deleted
};

TEST_F(AdfcTest, UnusableHeadersAndMissingRecordingsArePassedOver) {
  Hdr noStart = kOrig;
  noStart.start = 0;
  std::string badMagic = InfBytes(kOrig);
  // One wrong byte in the magic at the start is enough to make the header unreadable as such.
  badMagic[0] = 'X';
  // The first row is the control: it shows that the pair is settled when nothing is wrong. The row
  // without the copy's recording matters most for the data, because a header alone must never cost
  // the original, which may be the only stream left. The last row shows that a recording named
  // ".mpg" is accepted beside "Film.rec.inf".
  const SkipCase cases[] = {
      {"good original, copy recording present", InfBytes(kOrig), true, false, true},
      {"original with start time 0", InfBytes(noStart), true, false, false},
      {"original that is no header", badMagic, true, false, false},
      {"original header of 17 bytes", InfBytes(kOrig).substr(0, 17), true, false, false},
      {"empty original header", "", true, false, false},
      {"copy without its recording", InfBytes(kOrig), false, false, false},
      {"copy recorded as .mpg", InfBytes(kOrig), true, true, true},
  };
  for (const SkipCase &c : cases) {
    SCOPED_TRACE(c.name);
    RemoveTree(box.Host(kData));
    // Written file by file and not through PutRecording, as the rows need headers and recordings
    // that do not match.
    ASSERT_TRUE(box.WriteFile(kAD + "/Film.rec", Stream()));
    ASSERT_TRUE(box.WriteFile(kAD + "/Film.rec.inf", c.origInf));
    std::string copyRec = kData + (c.copyAsMpg ? "/A/Film.mpg" : "/A/Film.rec");
    ASSERT_TRUE(box.WriteFile(kData + "/A/Film.rec.inf", InfBytes(Copy(3600))));
    if (c.copyRecording) {
      ASSERT_TRUE(box.WriteFile(copyRec, Stream()));
    }
    EXPECT_GT(RunCheck(), 0);
    EXPECT_EQ(box.Exists(kAD + "/Film.rec"), !c.kept);
    EXPECT_EQ(box.Exists(kAD + "/Film.rec.inf"), !c.kept);
    // The copy's header must stay in every row, whether the copy was taken or ignored.
    EXPECT_TRUE(box.Exists(kData + "/A/Film.rec.inf"));
    EXPECT_EQ(box.Exists(copyRec), c.copyRecording);
  }
}

// More recordings than the list holds: the first 999 take part, the rest wait.
TEST_F(AdfcTest, ListHoldsAtMost999Recordings) {
  ASSERT_TRUE(box.MakeDir(kAD));
  std::string inf = InfBytes(Hdr{600, 7});
  for (int i = 0; i < 1000; i++) {
    char name[64];
    snprintf(name, sizeof name, "/R%04d.rec.inf", i);
    ASSERT_TRUE(box.WriteFile(kAD + name, inf));
  }
  EXPECT_GT(RunCheck(), 0);
  EXPECT_EQ(ADFCFileListCount, ADFC_MAX_ENTRIES);
  EXPECT_EQ(std::string(ADFCFileList[ADFC_MAX_ENTRIES - 1].InfName), "R0998.rec.inf");
}

// The exchange goes through the scratch entry and leaves the others alone.
TEST_F(AdfcTest, SwapExchangesTwoEntries) {
  ASSERT_TRUE(box.MakeDir(kAD));
  EXPECT_EQ(RunCheck(), 3);  // allocates the list
  ASSERT_NE(ADFCFileList, nullptr);
  // Set by hand, since the run found no recordings; the three entries are filled below.
  ADFCFileListCount = 3;
  for (int i = 0; i < 3; i++) {
    memset(&ADFCFileList[i], 0, sizeof ADFCFileList[i]);
    snprintf(ADFCFileList[i].InfName, sizeof ADFCFileList[i].InfName, "E%d.rec.inf", i);
    // A second field besides the name, so that exchanging the names alone would not pass.
    ADFCFileList[i].Group = 10 + i;
  }
  ADFCSwap(0, 2);
  EXPECT_STREQ(ADFCFileList[0].InfName, "E2.rec.inf");
  EXPECT_EQ(ADFCFileList[0].Group, 12);
  EXPECT_STREQ(ADFCFileList[1].InfName, "E1.rec.inf");
  EXPECT_STREQ(ADFCFileList[2].InfName, "E0.rec.inf");
  EXPECT_EQ(ADFCFileList[2].Group, 10);
  // The list is global and stays allocated, so the invented entries are taken out of the count
  // again.
  ADFCFileListCount = 0;
}

}  // namespace

namespace {

// Every file of a host folder with its content.
typedef std::map<std::string, std::string> OutsideTree;
// Reads one folder without descending and leaves out names that begin with a dot. A folder that
// cannot be opened gives an empty result. Comparing two snapshots shows added, missing and changed
// files alike.
OutsideTree Snapshot(const std::string &dir) {
  OutsideTree t;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') t[e->d_name] = ReadHostFile(dir + "/" + e->d_name);
    closedir(d);
  }
  return t;
}

// Writes by host path, since the folder outside the disk cannot be reached with a box path. The
// file is closed in either case, and a failure to close counts too, because buffered data may be
// written only then.
bool WriteWhole(const std::string &host, const std::string &data) {
  FILE *f = fopen(host.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

// ---------------------------------------------------------------- links and aliases
// The check's own guards, under a firmware whose disk calls follow links (as a
// receiver's may): a folder link out of the disk is never searched, an alias
// of a folder never lists one copy twice, links back to a folder never make
// the walk endless, a header link takes no part, an auto-descramble folder
// that is a link is not checked at all. And where one copy does stand under
// two names (hard links: no folder link needed), the kept copy is never
// deleted under its other name. Every row also runs under boxsim's own disk
// calls, which list links as links.
TEST_F(AdfcTest, LinksNeverLeadTheCheckOutOfTheDiskOrIntoTheKeptCopy) {
  // Beside the root of the simulated box and not in it, so removing the box's data folder does not
  // clear it.
  const std::string outside = box.root() + "-outside";
  struct Row {
    const char *name;
    // Lays out the files for the row. An ASSERT in it ends only this function, and the loop then
    // goes on with the failure recorded.
    std::function<void()> setUp;
    // An upper limit and not an exact count, because the number of folders searched may differ
    // between the two kinds of disk calls.
    int callsAtMost;       // the walk ends within this many calls
    Lines log;             // what the check logs
    Lines kept;            // files that must still be there
    Lines gone;            // files that must be gone
  };
  const Hdr orig{3600, 0x1234, kEventStart, false};
  const Hdr good{3590, 0x1234, kEventStart, true};
  // 600 seconds short, so it is only a try. Three of them reach the limit of three set by the
  // fixture.
  const Hdr bad{3000, 0x1234, kEventStart, true};
  auto outsideCopy = [&](const std::string &name, const Hdr &h) {
    ASSERT_TRUE(WriteWhole(outside + "/" + name, Stream()));
    ASSERT_TRUE(WriteWhole(outside + "/" + name + ".inf", InfBytes(h)));
  };
  const std::vector<Row> rows = {
      {"copies behind a folder link out of the disk",
       [&] {
         PutRecording(kAD + "/Film.rec", orig);
         // Three bad copies would send the original to the failed folder if the link were
         // followed. An empty log and an original in place show that they were not counted.
         outsideCopy("Film.rec", bad);
         outsideCopy("Film-2.rec", bad);
         outsideCopy("Film-3.rec", bad);
         ASSERT_EQ(0, symlink(outside.c_str(), box.Host(kData + "/Decrypted").c_str()));
       },
       20, {}, {kAD + "/Film.rec"}, {}},
      {"one copy under a second name through a folder link",
       [&] {
         PutRecording(kAD + "/Film.rec", orig);
         PutRecording(kData + "/Films/Film.rec", good);
         // A relative link, so both names lie on the disk. If Alias were searched as a second
         // folder, the copy would be listed twice and deleted as its own worse duplicate.
         ASSERT_EQ(0, symlink("Films", box.Host(kData + "/Alias").c_str()));
       },
       20, {"ADFC finished, keeping 'Film.rec.inf'"},
       {kData + "/Films/Film.rec", kData + "/Films/Film.rec.inf", kData + "/Films/Film.rec.nav"},
       {kAD + "/Film.rec", kAD + "/Film.rec.inf"}},
      {"two links back to the folder they are in",
       [&] {
         PutRecording(kAD + "/Film.rec", orig);
         // With two such links every level would offer two further ones, so a walk that follows
         // them grows without end; the limit of calls catches this.
         ASSERT_EQ(0, symlink(".", box.Host(kData + "/l1").c_str()));
         ASSERT_EQ(0, symlink(".", box.Host(kData + "/l2").c_str()));
       },
       20, {}, {kAD + "/Film.rec"}, {}},
      {"a copy's header that is a link",
       [&] {
         PutRecording(kAD + "/Film.rec", orig);
         ASSERT_TRUE(box.WriteFile(kData + "/Film.rec", Stream()));
         ASSERT_TRUE(WriteWhole(outside + "/Film.rec.inf", InfBytes(good)));
         // The header behind the link is a good one and its recording lies beside it, so only the
         // link itself keeps the pair from being settled.
         ASSERT_EQ(0, symlink((outside + "/Film.rec.inf").c_str(), box.Host(kData + "/Film.rec.inf").c_str()));
       },
       20, {}, {kAD + "/Film.rec", kData + "/Film.rec"}, {}},
      {"the auto-descramble folder a link out of the disk",
       [&] {
         outsideCopy("Film.rec", orig);
         // The loop has already made this folder. It has to be removed, while still empty, before
         // a link can take its name.
         ASSERT_EQ(0, rmdir(box.Host(kAD).c_str()));
         ASSERT_EQ(0, symlink(outside.c_str(), box.Host(kAD).c_str()));
         // Again three bad copies: had the original behind the link been listed, all of them would
         // have been moved away.
         PutRecording(kData + "/Film.rec", bad);
         PutRecording(kData + "/A/Film.rec", bad);
         PutRecording(kData + "/B/Film.rec", bad);
       },
       5, {"'/mnt/hd/DataFiles/AutoDescramble' is not a real folder: ADFC checks nothing"},
       {kData + "/Film.rec", kData + "/A/Film.rec", kData + "/B/Film.rec"}, {}},
      {"one copy under two names by hard links",
       [&] {
         PutRecording(kAD + "/Film.rec", orig);
         PutRecording(kData + "/A/Film.rec", good);
         // Hard links are ordinary files to a directory listing, so both names are listed as
         // copies. Their lengths are equal, the one found first is kept, and the other must be
         // recognised as the same file and not treated as a worse copy.
         ASSERT_TRUE(box.MakeDir(kData + "/B"));
         for (const char *f : {"Film.rec", "Film.rec.inf", "Film.rec.nav"})
           ASSERT_EQ(0, link(box.Host(kData + "/A/" + f).c_str(), box.Host(kData + "/B/" + f).c_str()));
       },
       20, {"ADFC finished, keeping 'Film.rec.inf'"},
       {kData + "/A/Film.rec", kData + "/A/Film.rec.inf", kData + "/B/Film.rec",
        kData + "/B/Film.rec.inf", kData + "/B/Film.rec.nav"},
       {kAD + "/Film.rec", kAD + "/Film.rec.inf"}},
  };
  for (bool follow : {true, false}) {
    for (const Row &r : rows) {
      SCOPED_TRACE(std::string(r.name) + (follow ? " (firmware follows links)" : " (boxsim's disk)"));
      ASSERT_TRUE(RemoveTree(box.Host(kData)));
      // Not checked, because the folder does not exist yet on the first round; the mkdir that
      // follows would fail if something were left.
      RemoveTree(outside);
      ASSERT_EQ(0, mkdir(outside.c_str(), 0777));
      ASSERT_TRUE(box.MakeDir(kAD));
      unlink(box.Host(kLog).c_str());
      r.setUp();
      // Taken after the row's own files were written, so that only changes made by the check show
      // up in the comparison.
      const OutsideTree before = Snapshot(outside);
      // Switched on for the run alone; the layout before and the checks after it use the normal
      // disk calls.
      SimSetDiskFollowsLinks(follow);
      int calls = RunCheck();
      SimSetDiskFollowsLinks(false);
      EXPECT_GT(calls, 0);
      EXPECT_LE(calls, r.callsAtMost);
      EXPECT_EQ(LogLines(), r.log);
      for (const std::string &k : r.kept) EXPECT_TRUE(box.Exists(k)) << k;
      for (const std::string &g : r.gone) EXPECT_FALSE(box.Exists(g)) << g;
      EXPECT_EQ(before, Snapshot(outside)) << "outside the disk, nothing changed";
    }
  }
  RemoveTree(outside);
}

}  // namespace
