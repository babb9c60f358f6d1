// The recovery thread: after a file-system check, files without directory
// entries land in lost+found. They are moved into the recordings folder, and
// the ".rcn" files among them are recognised by content: recordings are named
// after the broadcast event they hold, headers and navs after the recording
// they belong to. A file that cannot be placed keeps its ".rcn" name, and no
// rename ever replaces an existing file.
#include "recover/RCNRecover.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "app/Log.h"
#include "app/TSTools.h"
#include "lib/hdd/hdd.h"
#include "lib/psbuffer/psbuffer.h"
#include "lib/psi/psi.h"
#include "lib/recheader/recheader.h"
#include "lib/text/text.h"
#include "lib/time/time.h"
#include "lib/ts/ts.h"
#include "nav/NavFormat.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"

TYPE_ThreadCommRCN ThreadCommRCN;
RCN_SIDEntry *SIDTable = nullptr;
int SIDTableCnt = 0;

static const char kDataFiles[] = "/mnt/hd/DataFiles";
static const char kLostAndFound[] = "/mnt/hd/lost+found";

// Offsets in a packet counted from its sync byte, for the first packet of an
// SDT or PMT section right behind a zero pointer field.
constexpr int PKT_TABLE_ID = TS_OFF_POINTER + 1;
constexpr int PKT_SDT_TSID = PKT_TABLE_ID + SDT_TRANSPORT_STREAM_ID;
constexpr int PKT_SDT_ONID = PKT_TABLE_ID + SDT_ORIGINAL_NETWORK_ID;
constexpr int PKT_PMT_PROGRAM = PKT_TABLE_ID + PMT_PROGRAM_NUMBER;
static_assert(PKT_TABLE_ID == 5 && PKT_SDT_TSID == 8 && PKT_SDT_ONID == 13 && PKT_PMT_PROGRAM == 8,
              "section fields right behind a zero pointer field");

// Bytes of an event name kept in a recording's file name.
constexpr size_t RCN_NAME_KEEP = 100;

// Bytes read to recognise a header and a nav.
constexpr size_t RCN_INF_PROBE = 2400;
constexpr size_t RCN_NAV_PROBE = 256;
static const byte kInfMagic[6] = {'T', 'F', 'r', 'c', 0x00, 0x80};

// ---------------------------------------------------------------- names and files
static bool isRcnName(const char *name) {
  return StringEndsWith(name, ".rcn") || StringEndsWith(name, ".RCN");
}

static bool isRecordingName(const char *name) {
  return StringEndsWith(name, ".rec") || StringEndsWith(name, ".mpg");
}

// Full box path of a name in the recordings folder; false when it is too long.
static bool FolderPath(const char *name, char *out, size_t size) {
  int n = snprintf(out, size, "%s/%s", kDataFiles, name);
  return n > 0 && (size_t)n < size;
}

static FILE *OpenBox(const char *boxPath) { return BoxFopen(boxPath, "rb"); }

// Size of a regular file at a box path; 0 when it is none.
static uint64_t RegularFileSize(const char *boxPath) {
  struct stat st;
  if (!BoxStat(boxPath, &st) || !S_ISREG(st.st_mode)) return 0;
  return (uint64_t)st.st_size;
}

// True when the name is taken (by anything, a link too).
static bool NameTaken(const char *boxPath) {
  struct stat st;
  return BoxLstat(boxPath, &st);
}

static DIR *OpenFolder(void) { return BoxOpendir(kDataFiles); }

// ---------------------------------------------------------------- moving lost+found
// True when the box folder holds at least one entry besides "." and "..".
static bool HasEntries(const char *boxFolder) {
  DIR *dir = BoxOpendir(boxFolder);
  if (!dir) return false;
  bool any = false;
  struct dirent *e;
  while (!any && (e = BoxReaddir(dir)) != nullptr)
    any = strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
  closedir(dir);
  return any;
}

void RCN_MoveFromLostAndFound(void) {
  // Nearly every launch finds lost+found empty; the shell would only fail.
  if (!HasEntries(kLostAndFound)) return;
  // Static: only the recovery thread moves, and a quoted host path may be long.
  static char from[HOST_PATH_QUOTED_SIZE], to[HOST_PATH_QUOTED_SIZE];
  static char cmd[2 * HOST_PATH_QUOTED_SIZE + 32];
  if (!BoxPathQuoted(kLostAndFound, from, sizeof from) ||
      !BoxPathQuoted(kDataFiles, to, sizeof to))
    return;
  // -n: a name already taken in the recordings folder stays in lost+found
  // rather than replacing the file there. An empty lost+found fails quietly.
  snprintf(cmd, sizeof cmd, "mv -n %s/* %s 2>/dev/null", from, to);
  int rc = BoxSystem(cmd);
  (void)rc;
}

bool RCN_HasWork(void) { return HasEntries(kLostAndFound) || RCN_isAnyRcn(); }

bool RCN_isAnyRcn(void) {
  DIR *dir = OpenFolder();
  if (!dir) return false;
  bool found = false;
  struct dirent *e;
  while (!found && (e = BoxReaddir(dir)) != nullptr) found = isRcnName(e->d_name);
  closedir(dir);
  return found;
}

// ---------------------------------------------------------------- reading the stream
// What the id search has found so far.
struct IdScan {
  bool haveSdt;
  word sid, ts, on;
};

// Takes one packet (from its sync byte) into the id search; true when the
// search is over.
static bool ScanIdPacket(const byte *p, IdScan *scan) {
  if (p[0] != TS_SYNC_BYTE) return false;
  if (!scan->haveSdt) {
    // Only the unit-start flag may be set beside the PID.
    if (p[TS_OFF_PID_HI] == TS_PUSI && p[TS_OFF_PID_LO] == PID_SDT &&
        p[PKT_TABLE_ID] == TID_SDT_ACTUAL) {
      scan->ts = TAP_Get16bit(p + PKT_SDT_TSID);
      scan->on = TAP_Get16bit(p + PKT_SDT_ONID);
      scan->haveSdt = true;
    }
  } else if ((p[TS_OFF_PID_HI] & TS_PUSI) && p[TS_OFF_POINTER] == 0 &&
             p[PKT_TABLE_ID] == TID_PMT) {
    scan->sid = TAP_Get16bit(p + PKT_PMT_PROGRAM);
    return true;
  }
  return false;
}

static bool IdScanResult(const IdScan *scan, word *serviceId, word *tsid, word *onid) {
  if (!scan->haveSdt) return false;
  if (serviceId) *serviceId = scan->sid;
  if (tsid) *tsid = scan->ts;
  if (onid) *onid = scan->on;
  return true;
}

bool RCN_GetNetworkAndServiceID(const char *path, word *serviceId, word *tsid, word *onid) {
  if (!path) return false;
  int unit = is192ByteTS(path, nullptr) ? TS_M2TS_SIZE : TS_PACKET_SIZE;
  int lead = unit - TS_PACKET_SIZE;
  FILE *f = OpenBox(path);
  if (!f) return false;

  byte buf[TS_M2TS_SIZE];
  IdScan scan = {false, 0, 0, 0};
  while (BoxFread(buf, 1, (size_t)unit, f) == (size_t)unit)
    if (ScanIdPacket(buf + lead, &scan)) break;
  fclose(f);
  return IdScanResult(&scan, serviceId, tsid, onid);
}

bool RCN_NetworkAndServiceIDFromPackets(const byte *data, size_t size, int unit, word *serviceId,
                                        word *tsid, word *onid) {
  if (!data || (unit != TS_PACKET_SIZE && unit != TS_M2TS_SIZE)) return false;
  int lead = unit - TS_PACKET_SIZE;
  IdScan scan = {false, 0, 0, 0};
  for (size_t at = 0; size - at >= (size_t)unit; at += (size_t)unit)
    if (ScanIdPacket(data + at + lead, &scan)) break;
  return IdScanResult(&scan, serviceId, tsid, onid);
}

// Checks one complete section; on a running event of the service fills the
// outputs and returns true.
static bool MatchEITSection(const byte *s, int32_t length, word sid, word tsid, word onid,
                            word *eventId, dword *startTime, char *name) {
  if (length < EIT_FIRST_EVENT + EV_HEADER_SIZE + PSI_CRC_SIZE || s[0] != TID_EIT_PF_ACTUAL)
    return false;
  int32_t sectionLength = TAP_Get16bit(s + PSI_OFF_SECTION_LENGTH) & PSI_LENGTH_MASK;
  int32_t end = PSI_SECTION_HEADER + sectionLength - PSI_CRC_SIZE;
  if (end > length) end = length;
  if (end < EIT_FIRST_EVENT + EV_HEADER_SIZE) return false;
  const byte *ev = s + EIT_FIRST_EVENT;
  if ((ev[EV_STATUS_LOOP] >> EV_RUNNING_SHIFT) != RUNNING_STATUS_RUNNING) return false;
  if (TAP_Get16bit(s + EIT_SERVICE_ID) != sid ||
      TAP_Get16bit(s + EIT_TRANSPORT_STREAM_ID) != tsid ||
      TAP_Get16bit(s + EIT_ORIGINAL_NETWORK_ID) != onid)
    return false;

  if (eventId) *eventId = TAP_Get16bit(ev + EV_EVENT_ID);
  if (startTime) {
    dword utc = (dword)TAP_Get16bit(ev + EV_START_MJD) << 16 |
                (dword)BCD2BIN(ev[EV_START_HOUR]) << 8 | BCD2BIN(ev[EV_START_MINUTE]);
    *startTime = UTC2LocalTime(utc, nullptr);
  }
  if (name) {
    const byte *text = nullptr;
    int32_t textLength = 0;
    int32_t d = EIT_FIRST_EVENT + EV_HEADER_SIZE;
    int32_t loopEnd = d + (int32_t)(TAP_Get16bit(ev + EV_STATUS_LOOP) & PSI_LENGTH_MASK);
    if (loopEnd > end) loopEnd = end;
    // The last short event descriptor wins; rebuilt headers take the first, each as it always has.
    while (d + DESC_HEADER_SIZE <= loopEnd) {
      int32_t len = s[d + DESC_LENGTH];
      if (d + DESC_HEADER_SIZE + len > loopEnd) break;
      // A body shorter than the name's offset from the tag (6) is passed over.
      if (s[d + DESC_TAG] == DESC_SHORT_EVENT && len >= SED_NAME) {
        int32_t n = s[d + SED_NAME_LENGTH];
        if (n > len - (SED_NAME - DESC_HEADER_SIZE)) n = len - (SED_NAME - DESC_HEADER_SIZE);
        text = s + d + SED_NAME;
        textLength = n;
      }
      d += DESC_HEADER_SIZE + len;
    }
    // Only the name's own bytes are read, whatever its selector says: a
    // two-byte text has no 0x0000 unit of its own in the descriptor.
    name[0] = '\0';
    if (text) StrToUTF8((const char *)text, (size_t)textLength, name, RCN_EVENTNAME_SIZE, 9);
  }
  return true;
}

// Takes one packet (from its sync byte, at file position pos) into the EIT
// assembler; true when it completes a section that names the running event.
static bool ScanEITPacket(PSBuffer *eit, const byte *p, uint64_t pos, word sid, word tsid,
                          word onid, word *eventId, dword *startTime, char *name) {
  return p[0] == TS_SYNC_BYTE && PSBuffer_ProcessTSPacket(eit, p, pos) && eit->Published &&
         MatchEITSection(eit->Published->Data, eit->Published->Length, sid, tsid, onid, eventId,
                         startTime, name);
}

bool RCN_GetCurrentEPGEvent(const char *path, word serviceId, word tsid, word onid,
                            word *eventId, dword *startTime, char *name) {
  if (!path) return false;
  int unit = is192ByteTS(path, nullptr) ? TS_M2TS_SIZE : TS_PACKET_SIZE;
  int lead = unit - TS_PACKET_SIZE;
  FILE *f = OpenBox(path);
  if (!f) return false;
  if (fseeko64(f, 0, SEEK_END) != 0) {
    fclose(f);
    return false;
  }
  uint64_t size = (uint64_t)ftello64(f);
  uint64_t pos = (uint64_t)unit * (size / (2 * (uint64_t)unit));
  if (fseeko64(f, (off64_t)pos, SEEK_SET) != 0) {
    fclose(f);
    return false;
  }

  PSBuffer eit;
  if (!PSBuffer_Init(&eit, PID_EIT, RCN_EIT_BUFFER)) {
    fclose(f);
    return false;
  }
  // The assembler goes on after a section that does not match: it is ready
  // for the next section then, and allocating 1 MiB anew per section would
  // cost more than the whole search.
  bool found = false;
  byte buf[TS_M2TS_SIZE];
  while (!found && BoxFread(buf, 1, (size_t)unit, f) == (size_t)unit) {
    found = ScanEITPacket(&eit, buf + lead, pos + (uint64_t)lead, serviceId, tsid, onid, eventId,
                          startTime, name);
    pos += (uint64_t)unit;
  }
  PSBuffer_Free(&eit);
  fclose(f);
  return found;
}

bool RCN_CurrentEPGEventFromPackets(PSBuffer *eit, const byte *data, size_t size, int unit,
                                    uint64_t pos, word serviceId, word tsid, word onid,
                                    word *eventId, dword *startTime, char *name) {
  if (!eit || !data || (unit != TS_PACKET_SIZE && unit != TS_M2TS_SIZE)) return false;
  int lead = unit - TS_PACKET_SIZE;
  PSBuffer_Reset(eit);
  bool found = false;
  for (size_t at = 0; !found && size - at >= (size_t)unit; at += (size_t)unit) {
    found = ScanEITPacket(eit, data + at + lead, pos + (uint64_t)lead, serviceId, tsid, onid,
                          eventId, startTime, name);
    pos += (uint64_t)unit;
  }
  return found;
}

// ---------------------------------------------------------------- recordings
// The name part of a recording named after its event: the event name made
// safe for a file name (no folder separators, no control bytes), then " - "
// and the start "yyyy-mm-dd hh-mm" when the start is known. True when the
// event name itself is part of it.
static bool EventFileName(const char *event, dword start, char *out, size_t size) {
  char clean[512];
  size_t len = strnlen(event, sizeof clean - 1);
  memcpy(clean, event, len);
  clean[len] = '\0';
  MakeValidFileName(clean, LC_CONTROL | LC_LINEBREAK | LC_FILENAME);
  // Room for the start, a number and the extension within a file name; the
  // cut never splits a UTF-8 sequence.
  size_t n = strlen(clean);
  if (n > RCN_NAME_KEEP) {
    n = RCN_NAME_KEEP;
    while (n > 0 && ((byte)clean[n] & 0xC0) == 0x80) n--;
    clean[n] = '\0';
  }
  // Names made only of dots would mean the folder itself or its parent.
  if (strspn(clean, ".") == strlen(clean)) clean[0] = '\0';
  snprintf(out, size, "%s", clean);
  if (start) {
    char when[TIMEFORMAT_SIZE];
    TimeFormat(start, 0, 4, when);
    if (strlen(when) > 13) when[13] = '-';
    size_t used = strlen(out);
    snprintf(out + used, size - used, " - %s", when);
  }
  return clean[0] != '\0';
}

void RCN_RecoverRec(void) {
  DIR *dir = OpenFolder();
  if (!dir) return;
  struct dirent *e;
  while ((e = BoxReaddir(dir)) != nullptr) {
    if (!isRcnName(e->d_name)) continue;
    char oldPath[512];
    if (!FolderPath(e->d_name, oldPath, sizeof oldPath)) continue;
    if (RegularFileSize(oldPath) <= RCN_MIN_RECORDING_SIZE) continue;

    WriteLogf("RCN REC: '%s'", oldPath);
    const char *ext = is192ByteTS(oldPath, nullptr) ? ".rec" : ".mpg";

    // The plain name: the old one with the extension; it is also the fallback
    // when the event's name cannot be used.
    char plain[600], named[600];
    snprintf(plain, sizeof plain, "%s%s", oldPath, ext);
    named[0] = '\0';

    word sid = 0, tsid = 0, onid = 0, eventId = 0;
    dword start = 0;
    char event[RCN_EVENTNAME_SIZE];
    event[0] = '\0';
    if (RCN_GetNetworkAndServiceID(oldPath, &sid, &tsid, &onid) &&
        RCN_GetCurrentEPGEvent(oldPath, sid, tsid, onid, &eventId, &start, event)) {
      WriteLogf("  ...NWID=0x%4.4x, PSID=0x%4.4x, SID=0x%4.4x, EventID=0x%4.4x", onid, tsid, sid,
                eventId);
      char part[400];
      if (EventFileName(event, start, part, sizeof part))
        snprintf(named, sizeof named, "%s/%s%s", kDataFiles, part, ext);
      else if (part[0])
        snprintf(named, sizeof named, "%s%s%s", oldPath, part, ext);
    }

    const char *targets[2] = {named, plain};
    for (const char *t : targets) {
      if (!t[0] || strlen(t) >= 500) continue;
      char target[512];
      snprintf(target, sizeof target, "%s", t);
      MakeUniqueFileName(target);
      WriteLogf("  ...renaming to '%s'", target);
      if (HDD_RenameNoReplace(oldPath, target)) break;
      WriteLogf("  ...renaming failed");
    }
  }
  closedir(dir);
}

// ---------------------------------------------------------------- headers
// Reads the first bytes of a file into buf (zeroed first); false when the file
// cannot be opened.
static bool ReadHead(const char *boxPath, byte *buf, size_t size, uint64_t *fileSize) {
  memset(buf, 0, size);
  FILE *f = OpenBox(boxPath);
  if (!f) return false;
  size_t n = BoxFread(buf, 1, size, f);
  (void)n;
  if (fileSize) {
    *fileSize = 0;
    if (fseeko64(f, 0, SEEK_END) == 0) *fileSize = (uint64_t)ftello64(f);
  }
  fclose(f);
  return true;
}

static bool isInfHead(const byte *head) { return memcmp(head, kInfMagic, sizeof kInfMagic) == 0; }

bool RCN_RecoverIsAnyInf(void) {
  DIR *dir = OpenFolder();
  if (!dir) return false;
  bool found = false;
  struct dirent *e;
  while (!found && (e = BoxReaddir(dir)) != nullptr) {
    char path[512];
    byte head[sizeof kInfMagic];
    if (isRcnName(e->d_name) && FolderPath(e->d_name, path, sizeof path) &&
        ReadHead(path, head, sizeof head, nullptr))
      found = isInfHead(head);
  }
  closedir(dir);
  return found;
}

void RCN_FreeEPGEventTable(void) {
  if (SIDTable) TAP_MemFree(SIDTable);
  SIDTable = nullptr;
  SIDTableCnt = 0;
}

void RCN_FillCurrentEPGEventTable(void) {
  WriteLog("Building RCN data table...");
  RCN_FreeEPGEventTable();
  DIR *dir = OpenFolder();
  if (!dir) return;
  int count = 0;
  struct dirent *e;
  while ((e = BoxReaddir(dir)) != nullptr)
    if (isRecordingName(e->d_name)) count++;
  if (count == 0) {
    closedir(dir);
    return;
  }
  SIDTable = (RCN_SIDEntry *)TAP_MemAlloc((dword)(count * sizeof(RCN_SIDEntry)));
  if (!SIDTable) {
    closedir(dir);
    return;
  }
  rewinddir(dir);
  while ((e = BoxReaddir(dir)) != nullptr && SIDTableCnt < count) {
    if (!isRecordingName(e->d_name)) continue;
    RCN_SIDEntry *t = &SIDTable[SIDTableCnt];
    word eventId = 0;
    if (!FolderPath(e->d_name, t->Path, sizeof t->Path)) continue;
    if (!RCN_GetNetworkAndServiceID(t->Path, &t->ServiceID, &t->TSID, &t->ONID)) continue;
    if (!RCN_GetCurrentEPGEvent(t->Path, t->ServiceID, t->TSID, t->ONID, &eventId, nullptr,
                                nullptr))
      continue;
    t->EventID = eventId;
    SIDTableCnt++;
  }
  closedir(dir);
}

bool RCN_RecoverInf(void) {
  DIR *dir = OpenFolder();
  if (!dir) return false;
  // Room for the largest header of any model; only the probe is read.
  static byte head[RECHEADER_BUFFER_SIZE];
  static RecHeaderInfo info;
  bool renamed = false;
  struct dirent *e;
  while (!renamed && (e = BoxReaddir(dir)) != nullptr) {
    char path[512];
    if (!isRcnName(e->d_name) || !FolderPath(e->d_name, path, sizeof path)) continue;
    if (!ReadHead(path, head, RCN_INF_PROBE, nullptr) || !isInfHead(head)) continue;
    memset(head + RCN_INF_PROBE, 0, sizeof head - RCN_INF_PROBE);
    WriteLogf("RCN INF: '%s'", path);
    memset(&info, 0, sizeof info);
    HDD_DecodeRECHeader(head, &info, 0);
    WriteLogf("  ...NWID=0x%4.4x, PSID=0x%4.4x, SID=0x%4.4x, EventID=0x%4.4x", info.NWID, info.PSID,
              info.ServiceID, (unsigned)info.EventID);
    for (int i = 0; i < SIDTableCnt; i++) {
      const RCN_SIDEntry *t = &SIDTable[i];
      if (t->ONID != info.NWID || t->TSID != info.PSID || t->ServiceID != info.ServiceID ||
          (dword)t->EventID != info.EventID)
        continue;
      // The first matching recording decides; one that already has a header
      // keeps it, and this file stays as it is.
      char target[600];
      snprintf(target, sizeof target, "%s.inf", t->Path);
      if (strlen(target) >= BOX_PATH_SIZE || NameTaken(target)) break;
      WriteLogf("  ...renaming to '%s'", target);
      renamed = HDD_RenameNoReplace(path, target);
      if (!renamed) WriteLogf("  ...renaming failed");
      break;
    }
  }
  closedir(dir);
  return renamed;
}

// ---------------------------------------------------------------- navs
// Three bytes at a file position are a start code prefix 00 00 01.
static bool StartCodeAt(FILE *f, uint64_t pos) {
  byte b[3];
  if (fseeko64(f, (off64_t)pos, SEEK_SET) != 0 || BoxFread(b, 1, 3, f) != 3) return false;
  return b[0] == 0 && b[1] == 0 && b[2] == 1;
}

// The nav's middle record: picture position p and the earlier position q
// (sequence header or parameter set). False when the file is no nav or p is 0.
static bool NavPositions(const char *path, uint64_t *p, uint64_t *q) {
  byte head[RCN_NAV_PROBE];
  uint64_t size = 0;
  if (!ReadHead(path, head, sizeof head, &size)) return false;
  bool sd = true, hd = true;
  for (int i = 0; i < 4; i++) {
    sd = sd && head[i * SDNAV_SIZE + SDNAV_RECORDTAG] == SDNAV_TAG;
    hd = hd && head[i * HDNAV_SIZE + HDNAV_RECORDTAG] == HDNAV_TAG;
  }
  if (!sd && !hd) return false;
  WriteLogf(sd ? "RCN SD NAV: '%s'" : "RCN HD NAV: '%s'", path);
  int recSize = sd ? SDNAV_SIZE : HDNAV_SIZE;
  uint64_t offset = (size / (2 * (uint64_t)recSize)) * (uint64_t)recSize;
  byte rec[HDNAV_SIZE];
  FILE *f = OpenBox(path);
  if (!f) return false;
  bool ok = fseeko64(f, (off64_t)offset, SEEK_SET) == 0 &&
            BoxFread(rec, 1, (size_t)recSize, f) == (size_t)recSize;
  fclose(f);
  if (!ok) return false;
  // SD and HD records keep the position words and the distance at the same offsets.
  *p = (uint64_t)GetLE32(rec + SDNAV_PICPOSHIGH) << 32 | GetLE32(rec + SDNAV_PICPOSLOW);
  dword distance = GetLE24(rec + SDNAV_SEQHDROFFSET);
  if (*p == 0 || distance > *p) return false;
  *q = *p - distance;
  return true;
}

bool RCN_RecoverNav(void) {
  DIR *dir = OpenFolder();
  if (!dir) return false;
  bool renamed = false;
  struct dirent *e;
  while (!renamed && (e = BoxReaddir(dir)) != nullptr) {
    char path[512];
    uint64_t p = 0, q = 0;
    if (!isRcnName(e->d_name) || !FolderPath(e->d_name, path, sizeof path)) continue;
    if (!NavPositions(path, &p, &q)) continue;
    DIR *recs = OpenFolder();
    if (!recs) continue;
    struct dirent *r;
    while (!renamed && (r = BoxReaddir(recs)) != nullptr) {
      char rec[512], target[600];
      if (!isRecordingName(r->d_name) || !FolderPath(r->d_name, rec, sizeof rec)) continue;
      FILE *f = OpenBox(rec);
      if (!f) continue;
      bool match = StartCodeAt(f, p) && StartCodeAt(f, q);
      fclose(f);
      if (!match) continue;
      snprintf(target, sizeof target, "%s.nav", rec);
      // A recording that has its nav keeps it; another may still fit.
      if (strlen(target) >= BOX_PATH_SIZE || NameTaken(target)) continue;
      WriteLogf("  ...renaming to '%s'", target);
      renamed = HDD_RenameNoReplace(path, target);
      if (!renamed) WriteLogf("  ...renaming failed");
    }
    closedir(recs);
  }
  closedir(dir);
  return renamed;
}

// ---------------------------------------------------------------- the thread
void *RCN_Recover(void *unused) {
  (void)unused;
  RCN_MoveFromLostAndFound();
  if (RCN_isAnyRcn()) {
    RCN_RecoverRec();
    if (RCN_RecoverIsAnyInf()) {
      RCN_FillCurrentEPGEventTable();
      while (RCN_RecoverInf()) {
      }
      RCN_FreeEPGEventTable();
    }
  }
  while (RCN_RecoverNav()) {
  }
  ThreadCommRCN.ThreadRunning.store(0);
  return nullptr;
}
