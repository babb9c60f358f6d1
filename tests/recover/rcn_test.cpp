// Recovery of ".rcn" files on real files in a box root: recordings made by
// ffmpeg with EIT added by tsmod are named after their running event, headers
// from the codec and navs from the nav job go back to their recordings, and
// nothing is lost or replaced when a file cannot be placed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "nav/NavFormat.h"
#include "recover/RCNRecover.h"
#include "sim/host.h"
#include "tests/nav/navtest.h"
#include "tests/recover/rcntest.h"
#include "tests/support/ffstreams.h"

namespace {

// Most tests lay out files in a simulated box disk, run the recovery once through RunRecovery, and
// then compare directory listings, file contents and log text with the expected outcome. Files put
// into lost+found should turn up in DataFiles first, and are recognised and renamed there, which
// is why expected log paths name DataFiles. The tables for recordings, headers and navs build a
// separate box root per case, so no file or log line carries over. Comparing whole listings
// instead of single names also catches a file that was duplicated, dropped or left under its old
// name.
const std::string kData = "/mnt/hd/DataFiles/";
const std::string kLost = "/mnt/hd/lost+found/";

// Folders, model list and a local time one hour ahead of UTC without
// daylight saving (a new box root resets the simulator).
void Prepare(const BoxRoot &b) {
  PrepareBox(b);
  // The offset is in minutes. Events are sent with a UTC start of 19:15, so every expected file
  // name carries the local time 20-15; another zone would break them all.
  SimSetTimeZone(60);
  SimSetDaylightSaving(false);
  PutRcnModelList(b);
  b.MakeDir(kLost);
}

// SetUp prepares only the fixture's own box. Tests that create a further BoxRoot per case have to
// call Prepare on it themselves, or it would lack the time zone, the model list and lost+found.
class RcnTest : public BoxHostTest {
 protected:
  void SetUp() override { Prepare(box); }
  std::vector<std::string> Data() const { return box.List("/mnt/hd/DataFiles"); }
};

// Runs the thread body on a thread of its own, as the state machine starts it.
void RunRecovery() {
  // Raised before the thread exists, so the 0 read after the join can only come from the recovery
  // having cleared it.
  ThreadCommRCN.ThreadRunning.store(1);
  std::thread t([] { RCN_Recover(nullptr); });
  t.join();
  EXPECT_EQ(0u, ThreadCommRCN.ThreadRunning.load());
  // The table of recordings is global. It must be gone, with its count back at zero, when the
  // thread ends, because several cases run the recovery in one process and each has to start from
  // an empty table.
  EXPECT_EQ(nullptr, SIDTable);
  EXPECT_EQ(0, SIDTableCnt);
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// ---------------------------------------------------------------- stream ids
TEST_F(RcnTest, NetworkAndServiceFromSdtAndPmt) {
  // ffmpeg's stream without its SDT packets.
  std::string plain;
  std::string src = RcnStream(false, 188);
  ASSERT_FALSE(src.empty());
  {
    FILE *f = fopen(src.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    char pkt[188];
    while (fread(pkt, 1, 188, f) == 188) {
      // The PID is the low 13 bits of header bytes 1 and 2, and 0x11 is the PID of the SDT. The
      // cast matters where char is signed: a byte such as 0x85 would otherwise be sign-extended
      // and set the upper bits as well.
      if (((pkt[1] & 0x1F) << 8 | (uint8_t)pkt[2]) != 0x11) plain.append(pkt, 188);
    }
    fclose(f);
  }
  struct Case {
    const char *name;
    std::string host;  // the recording
    bool found;
  };
  const std::string noSdt = box.Host(kData + "NoSdt.rec");
  ASSERT_TRUE(box.WriteFile(kData + "NoSdt.rec", plain));
  const Case kCases[] = {
      {"188-byte packets", RcnStream(false, 188), true},
      {"192-byte units", RcnStream(false, 192), true},
      {"no SDT", noSdt, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same Ids.rec, so only the content differs between them, not the
    // name or the extension.
    ASSERT_TRUE(CopyHostFile(c.host, box.Host(kData + "Ids.rec")));
    // 0xFFFF marks the outputs as untouched; the case without an SDT expects the service and
    // original network ids to keep it.
    word sid = 0xFFFF, tsid = 0xFFFF, onid = 0xFFFF;
    EXPECT_EQ(c.found, RCN_GetNetworkAndServiceID((kData + "Ids.rec").c_str(), &sid, &tsid, &onid));
    if (c.found) {
      EXPECT_EQ(kRcnSid, sid);
      EXPECT_EQ(kRcnTsid, tsid);
      EXPECT_EQ(kRcnOnid, onid);
      // Every output pointer is optional: a caller may ask only whether the ids can be found.
      EXPECT_TRUE(RCN_GetNetworkAndServiceID((kData + "Ids.rec").c_str(), nullptr, nullptr,
                                             nullptr));
    } else {
      // PAT and PMT are still in this stream and carry the service id, yet a failed lookup must
      // not hand out half a result.
      EXPECT_EQ(0xFFFF, sid);
      EXPECT_EQ(0xFFFF, onid);
    }
  }
}

// ---------------------------------------------------------------- recordings
struct RecCase {
  const char *name;
  int unit;
  const char *rcn;       // name in lost+found
  std::string tsmod;     // "" copies the stream unchanged
  long long truncateTo;  // 0: whole stream
  const char *taken;     // a file already in the folder under this name (or null)
  const char *want;      // name afterwards (the file in lost+found moved on under it)
  bool idsLogged;
};

TEST_F(RcnTest, RecordingsNamedAfterTheirRunningEvent) {
  const std::string ev = EventOptions(0x1234, "News", "2017-12-24 19:15:00", "--eit-at 55");
  const std::string evEmpty = EventOptions(0x1234, "", "2017-12-24 19:15:00", "--eit-at 55");
  // Slashes and control bytes must be dropped while the dots stay, giving "....etcpasswd". A slash
  // that survived would turn the event name into a path out of the folder.
  const std::string evUnsafe =
      EventOptions(0x1234, "../../etc/pass\x01wd\x1f\n", "2017-12-24 19:15:00", "--eit-at 55");
  // Written out by hand because EventOptions leaves the present event running. With running status
  // 1 the event is known but not on air, so its name must not be used.
  const std::string evPaused =
      "--event 0x1234 --start '2017-12-24 19:15:00' --duration 00:45:00 --name News "
      "--running 1 --eit-at 55";
  const std::string evOther = ev + " --service-id 99";
  // 80 three-byte characters: more than a file name keeps.
  std::string euros;
  // Each euro sign takes three bytes in UTF-8, so the name is 240 bytes long. The expected result
  // keeps 33 whole characters, 99 bytes, and then the date; a cut at an arbitrary byte could leave
  // a broken character.
  for (int i = 0; i < 80; i++) euros += "\xE2\x82\xAC";
  const std::string evLong = "--eit-at 55 --charset utf8 --event 0x1234 --start '2017-12-24 "
                             "19:15:00' --duration 00:45:00 --name " + ShellWord(euros);
  // The case table stores only the c_str() pointer of this string, so it has to live as long as
  // the table.
  const std::string keptEuros = euros.substr(0, 33 * 3) + " - 2017-12-24 20-15.mpg";
  // The last two rows pin the size limit: 30 * 1024 * 1024 = 31457280 bytes is still too small to
  // be taken for a recording, and one byte more is enough. Files that are not recognised still
  // move to DataFiles, under their old name. Only .rcn and .RCN count as extensions, so 1234.Rcn
  // stays as it is.
  const RecCase kCases[] = {
      {"192-byte units", 192, "1234.rcn", ev, 0, nullptr, "News - 2017-12-24 20-15.rec", true},
      {"188-byte packets", 188, "1234.rcn", ev, 0, nullptr, "News - 2017-12-24 20-15.mpg", true},
      {"upper-case extension", 188, "77.RCN", ev, 0, nullptr, "News - 2017-12-24 20-15.mpg",
       true},
      {"empty event name", 188, "1234.rcn", evEmpty, 0, nullptr,
       "1234.rcn - 2017-12-24 20-15.mpg", true},
      {"name with folders and control bytes", 188, "1234.rcn", evUnsafe, 0, nullptr,
       "....etcpasswd - 2017-12-24 20-15.mpg", true},
      {"long name cut between characters", 188, "1234.rcn", evLong, 0, nullptr,
       keptEuros.c_str(), true},
      {"name already taken", 192, "1234.rcn", ev, 0, "News - 2017-12-24 20-15.rec",
       "News - 2017-12-24 20-15-2.rec", true},
      {"no EIT", 192, "1234.rcn", "", 0, nullptr, "1234.rcn.rec", false},
      {"event not running", 188, "1234.rcn", evPaused, 0, nullptr, "1234.rcn.mpg", false},
      {"EIT of another service", 188, "1234.rcn", evOther, 0, nullptr, "1234.rcn.mpg", false},
      {"mixed-case extension", 188, "1234.Rcn", ev, 0, nullptr, "1234.Rcn", false},
      {"exactly 30 MiB", 188, "1234.rcn", "", 31457280, nullptr, "1234.rcn", false},
      {"30 MiB and one byte", 188, "1234.rcn", "", 31457281, nullptr, "1234.rcn.mpg", false},
  };
  for (const RecCase &c : kCases) {
    SCOPED_TRACE(c.name);
    BoxRoot fresh;
    Prepare(fresh);
    const std::string src = RcnStream(true, c.unit);
    ASSERT_FALSE(src.empty());
    const std::string lost = fresh.Host(kLost + c.rcn);
    if (c.tsmod.empty()) {
      ASSERT_TRUE(CopyHostFile(src, lost));
    } else {
      ASSERT_TRUE(Tsmod(src, lost, c.tsmod));
    }
    if (c.truncateTo) {
      // truncate() would lengthen a shorter file with zeros instead of failing, so the stream must
      // be larger than the wanted size for the cut to mean anything.
      ASSERT_GT(HostFileSize(lost), c.truncateTo);
      ASSERT_EQ(0, truncate(lost.c_str(), c.truncateTo));
    }
    // Taken after tsmod and the cut, so it is the size the file must still have under its new
    // name.
    const long long size = HostFileSize(lost);
    if (c.taken) {
      ASSERT_TRUE(fresh.WriteFile(kData + c.taken, "an earlier recording"));
    }
    // The top of the disk is compared before and after the run, which would show a temporary file
    // or a recording that landed outside DataFiles.
    const std::vector<std::string> hdBefore = fresh.List("/mnt/hd");

    RunRecovery();

    std::vector<std::string> want = {c.want};
    if (c.taken) want.push_back(c.taken);
    EXPECT_EQ(Sorted(want), fresh.List("/mnt/hd/DataFiles"));
    EXPECT_TRUE(fresh.List("/mnt/hd/lost+found").empty());
    EXPECT_EQ(hdBefore, fresh.List("/mnt/hd"));
    EXPECT_EQ(size, HostFileSize(fresh.Host(kData + c.want)));
    if (c.taken) {
      EXPECT_EQ("an earlier recording", fresh.ReadFile(kData + c.taken));
    }
    const std::string log = ReadLog(fresh);
    // An unchanged name means the file was moved but not taken for a recording, and then the log
    // must not contain a recognition line for it either.
    const bool treated = std::string(c.want) != c.rcn;
    EXPECT_EQ(treated, log.find("RCN REC: '/mnt/hd/DataFiles/" + std::string(c.rcn) + "'") !=
                           std::string::npos)
        << log;
    // These are the stream's ids in hex: 133 is 0x0085, 1057 is 0x0421 and 11110 is 0x2b66.
    EXPECT_EQ(c.idsLogged,
              log.find("  ...NWID=0x0085, PSID=0x0421, SID=0x2b66, EventID=0x1234") !=
                  std::string::npos)
        << log;
    if (treated) {
      EXPECT_NE(std::string::npos, log.find("  ...renaming to '/mnt/hd/DataFiles/" +
                                            std::string(c.want) + "'"))
          << log;
    }
  }
}

// Event names in two-byte units (selector 0x14) have no 0x0000 unit of their
// own in the descriptor: each recording is named after its own event, never
// after what an earlier recording's name left behind, whatever the order.
TEST_F(RcnTest, TwoByteEventNamesOfSeveralRecordingsDoNotMix) {
  const std::string src = RcnStream(true, 192);
  ASSERT_FALSE(src.empty());
  // The lengths differ on purpose: if the long first name were left in a buffer, its tail would
  // show up behind "Tor". The third literal is split because the e after \x9F is itself a hex
  // digit and would be read as part of the escape.
  struct Named {
    const char *rcn;
    const char *event;  // UTF-8, sent in UCS-2
  } const kRecordings[] = {
      {"#100.rcn", "Nachrichten und Wetter am sp\xC3\xA4ten Abend"},
      {"#101.rcn", "Tor"},
      {"#102.rcn", "Stra\xC3\x9F" "e der Woche"},
      {"#103.rcn", "\xE6\x96\xB0\xE8\x81\x9E"},  // two CJK characters
  };
  std::vector<std::string> want;
  for (const Named &r : kRecordings) {
    SCOPED_TRACE(r.rcn);
    ASSERT_TRUE(Tsmod(src, box.Host(kLost + r.rcn),
                      "--eit-at 55 --charset ucs2 --event 0x1234 --start '2017-12-24 19:15:00' "
                      "--duration 00:45:00 --name " + ShellWord(r.event)));
    want.push_back(std::string(r.event) + " - 2017-12-24 20-15.rec");
  }
  // All four recordings are handled in a single run, since only then can one name leak into the
  // next.
  RunRecovery();
  EXPECT_EQ(Sorted(want), Data());
  EXPECT_TRUE(box.List("/mnt/hd/lost+found").empty());
}

// ---------------------------------------------------------------- headers
struct InfCase {
  const char *name;
  word onid, tsid, sid;
  dword eventId;
  bool hasInf;      // Film.rec has its header already
  const char *want; // name of the recovered header afterwards
};

TEST_F(RcnTest, HeadersGoToTheRecordingOfTheirEvent) {
  const std::string small = RcnStream(false, 188);
  ASSERT_FALSE(small.empty());
  // Both recordings carry the same service, so only the event id tells them apart. 0x1235 is not
  // an arbitrary miss: EventOptions sends it as the event following Film's 0x1234, so a match on
  // the following event would be caught here.
  const InfCase kCases[] = {
      {"same service and event", kRcnOnid, kRcnTsid, kRcnSid, 0x1234, false, "Film.rec.inf"},
      {"the other recording's event", kRcnOnid, kRcnTsid, kRcnSid, 0x0777, false,
       "Other.mpg.inf"},
      {"event of neither", kRcnOnid, kRcnTsid, kRcnSid, 0x1235, false, "5.rcn"},
      {"other network", 1, kRcnTsid, kRcnSid, 0x1234, false, "5.rcn"},
      {"other service", kRcnOnid, kRcnTsid, 1, 0x1234, false, "5.rcn"},
      {"recording has its header", kRcnOnid, kRcnTsid, kRcnSid, 0x1234, true, "5.rcn"},
  };
  for (const InfCase &c : kCases) {
    SCOPED_TRACE(c.name);
    BoxRoot fresh;
    Prepare(fresh);
    ASSERT_TRUE(Tsmod(small, fresh.Host(kData + "Film.rec"), EventOptions(0x1234, "Film")));
    ASSERT_TRUE(Tsmod(small, fresh.Host(kData + "Other.mpg"), EventOptions(0x0777, "Other")));
    if (c.hasInf) {
      ASSERT_TRUE(fresh.WriteFile(kData + "Film.rec.inf", "its own header"));
    }
    const std::string inf = RcnHeader(c.onid, c.tsid, c.sid, c.eventId);
    ASSERT_EQ(2128u, inf.size());
    // Placed directly in DataFiles: the recovery must also pick up .rcn files that are already in
    // the folder, not just those it moves there.
    ASSERT_TRUE(fresh.WriteFile(kData + "5.rcn", inf));

    RunRecovery();

    std::vector<std::string> want = {"Film.rec", "Other.mpg", c.want};
    if (c.hasInf) want.push_back("Film.rec.inf");
    EXPECT_EQ(Sorted(want), fresh.List("/mnt/hd/DataFiles"));
    // The header must be byte for byte the same whether it was renamed or left alone.
    EXPECT_EQ(inf, fresh.ReadFile(kData + c.want));
    if (c.hasInf) {
      EXPECT_EQ("its own header", fresh.ReadFile(kData + "Film.rec.inf"));
    }
    const std::string log = ReadLog(fresh);
    EXPECT_NE(std::string::npos, log.find("Building RCN data table...")) << log;
    EXPECT_NE(std::string::npos, log.find("RCN INF: '/mnt/hd/DataFiles/5.rcn'")) << log;
    char ids[100];
    snprintf(ids, sizeof ids, "  ...NWID=0x%4.4x, PSID=0x%4.4x, SID=0x%4.4x, EventID=0x%4.4x",
             c.onid, c.tsid, c.sid, (unsigned)c.eventId);
    EXPECT_NE(std::string::npos, log.find(ids)) << log;
  }
}

// ---------------------------------------------------------------- navs
// Rewrites every record of a nav (recSize bytes each).
std::string EditRecords(std::string nav, int recSize, void (*edit)(byte *rec)) {
  // An incomplete record at the end is left untouched, as the edit would write past the end of the
  // string. The nav is passed by value, so the caller's copy stays intact for later cases.
  for (size_t at = 0; at + recSize <= nav.size(); at += recSize) edit((byte *)&nav[at]);
  return nav;
}

// Recognising a nav and placing it are separate results: a damaged nav can still be logged as SD
// or HD while placed is false, because its positions fit no recording.
struct NavCase {
  const char *name;
  const char *rcn;
  bool hd;              // the nav of the HD recording (else of the SD one)
  void (*edit)(byte *); // damage done to every record (null: none)
  bool hasNav;          // the recording keeps a nav of its own
  bool placed;
  const char *logLine;  // the recognition line (null: none)
};

TEST_F(RcnTest, NavsGoToTheRecordingTheyIndex) {
  const std::string sd = RcnStream(false, 188);
  const std::string hd = FfStream(
      "rcn_hd", "-f lavfi -i testsrc2=size=352x288:rate=25:duration=4 -c:v libx264 -preset "
                "veryfast -b:v 900k -maxrate 900k -bufsize 1800k -bf 2 -x264-params "
                "aud=1:nal-hrd=vbr:keyint=25:min-keyint=25:scenecut=0:b-pyramid=none", 192);
  ASSERT_FALSE(sd.empty());
  ASSERT_FALSE(hd.empty());
  // Real navs of both recordings from the nav job.
  ASSERT_TRUE(CopyHostFile(sd, box.Host(kData + "Film.mpg")));
  ASSERT_TRUE(CopyHostFile(hd, box.Host(kData + "Show.rec")));
  ASSERT_TRUE(box.WriteFile(kData + "Film.mpg.inf", MakeInf(kRcnVideoPid, 0x02)));
  ASSERT_TRUE(box.WriteFile(kData + "Show.rec.inf", MakeInf(kRcnVideoPid, 0x1B)));
  // The nav job runs in the fixture's box only. The boxes of the cases get the bare streams
  // without headers, so a nav has to be matched by the stream content.
  RunJob(kData + "Film.mpg");
  RunJob(kData + "Show.rec");
  const std::string sdNav = box.ReadFile(kData + "Film.mpg.nav");
  const std::string hdNav = box.ReadFile(kData + "Show.rec.nav");
  // More than eight records each, so that an empty or nearly empty nav from the job fails here and
  // not as a puzzling mismatch later.
  ASSERT_GT(sdNav.size(), 8u * SDNAV_SIZE);
  ASSERT_GT(hdNav.size(), 8u * HDNAV_SIZE);

  const NavCase kCases[] = {
      {"SD nav", "10.rcn", false, nullptr, false, true, "RCN SD NAV: '/mnt/hd/DataFiles/10.rcn'"},
      {"HD nav", "11.RCN", true, nullptr, false, true, "RCN HD NAV: '/mnt/hd/DataFiles/11.RCN'"},
      {"second position off the start code", "10.rcn", false,
       [](byte *r) { PutLE24(r + SDNAV_SEQHDROFFSET, 1); }, false, false, "RCN SD NAV"},
      {"picture position 0", "11.rcn", true,
       [](byte *r) { PutLE64(r + HDNAV_AUPOSHIGH, 0); }, false, false, "RCN HD NAV"},
      {"no record tags", "10.rcn", false, [](byte *r) { r[SDNAV_RECORDTAG] = 0x21; }, false,
       false, nullptr},
      {"recording has its nav", "10.rcn", false, nullptr, true, false, "RCN SD NAV"},
      {"mixed-case extension", "10.rCN", false, nullptr, false, false, nullptr},
  };
  for (const NavCase &c : kCases) {
    SCOPED_TRACE(c.name);
    BoxRoot fresh;
    Prepare(fresh);
    ASSERT_TRUE(CopyHostFile(sd, fresh.Host(kData + "Film.mpg")));
    ASSERT_TRUE(CopyHostFile(hd, fresh.Host(kData + "Show.rec")));
    const char *owner = c.hd ? "Show.rec.nav" : "Film.mpg.nav";
    if (c.hasNav) {
      ASSERT_TRUE(fresh.WriteFile(kData + owner, "its own nav"));
    }
    std::string nav = c.hd ? hdNav : sdNav;
    // Every record is damaged, not just one, so no intact record is left that could still lead to
    // the recording.
    if (c.edit) nav = EditRecords(nav, c.hd ? HDNAV_SIZE : SDNAV_SIZE, c.edit);
    ASSERT_TRUE(fresh.WriteFile(kLost + c.rcn, nav));

    RunRecovery();

    // A nav that is not placed leaves lost+found all the same and keeps its .rcn name in
    // DataFiles.
    std::vector<std::string> want = {"Film.mpg", "Show.rec", c.placed ? owner : c.rcn};
    if (c.hasNav) want.push_back(owner);
    EXPECT_EQ(Sorted(want), fresh.List("/mnt/hd/DataFiles"));
    EXPECT_EQ(nav, fresh.ReadFile(kData + (c.placed ? owner : c.rcn)));
    if (c.hasNav) {
      EXPECT_EQ("its own nav", fresh.ReadFile(kData + owner));
    }
    const std::string log = ReadLog(fresh);
    if (c.logLine) {
      EXPECT_NE(std::string::npos, log.find(c.logLine)) << log;
    } else {
      // The text " NAV: " is common to the SD and HD lines, so one search rules out both.
      EXPECT_EQ(std::string::npos, log.find(" NAV: ")) << log;
    }
    EXPECT_EQ(c.placed, log.find("  ...renaming to '/mnt/hd/DataFiles/" + std::string(owner) +
                                 "'") != std::string::npos)
        << log;
  }
}

// ---------------------------------------------------------------- the whole thread
TEST_F(RcnTest, EmptyLostAndFoundEndsTheThread) {
  // There is a file in DataFiles but no .rcn file anywhere, so the table of recordings should not
  // even be built.
  ASSERT_TRUE(box.WriteFile(kData + "Film.rec", "not a stream"));
  RunRecovery();
  EXPECT_EQ(std::vector<std::string>{"Film.rec"}, Data());
  const std::string log = ReadLog(box);
  EXPECT_EQ(std::string::npos, log.find("RCN ")) << log;
  EXPECT_EQ(std::string::npos, log.find("Building RCN data table")) << log;
}

TEST_F(RcnTest, NameTakenInTheFolderStaysInLostAndFound) {
  // Neither name ends in .rcn, so this is about the move alone. #12 is blocked by a file of the
  // same name, and #13 shows that one blocked file does not stop the others.
  ASSERT_TRUE(box.WriteFile(kLost + "#12", "from lost+found"));
  ASSERT_TRUE(box.WriteFile(kLost + "#13", "also from lost+found"));
  ASSERT_TRUE(box.WriteFile(kData + "#12", "already here"));
  RunRecovery();
  EXPECT_EQ("already here", box.ReadFile(kData + "#12"));
  EXPECT_EQ("also from lost+found", box.ReadFile(kData + "#13"));
  EXPECT_EQ("from lost+found", box.ReadFile(kLost + "#12"));
}

}  // namespace
