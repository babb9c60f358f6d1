// The hostile-disk fixture; see hostile_fixture.h.
#include "tests/e2e_hostile/hostile_fixture.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/firmware/modellist.h"
#include "tests/support/tswriter.h"

namespace {

// Folders of the disk that hold the plug-in's own files, not recordings.
const char *const kNotRecordings[] = {"/ProgramFiles", "/tmp"};

// Recording and sidecar endings (a ".del" marker may follow).
const char *const kRecordingEndings[] = {".rec", ".mpg", ".ts", ".inf", ".nav",
                                         ".cut", ".cut.bak", ".srt"};

// The size test comes first because the unsigned subtraction would wrap round for a name shorter
// than the ending.
bool EndsWith(const std::string &s, const std::string &end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// One trailing ".del" is cut off before the endings are tried, so "Film.rec.inf.del" is tested as
// "Film.rec.inf" and counts, while "Film.rec.nav.Mvt" does not.
bool IsRecordingOrSidecar(const std::string &name) {
  std::string n = EndsWith(name, ".del") ? name.substr(0, name.size() - 4) : name;
  for (const char *e : kRecordingEndings)
    if (EndsWith(n, e)) return true;
  return false;
}

// Adds the entry at root + rel, then recurses into folders. rel is empty for the root and
// otherwise starts with a slash, as in "/Films/x.rec"; these strings are the snapshot's keys. An
// entry that lstat cannot read is left out, so a root that does not exist gives an empty snapshot.
void Walk(const std::string &root, const std::string &rel, HostileSnapshot *out) {
  const std::string host = root + rel;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return;
  HostileEntry e;
  e.size = (long long)st.st_size;
  e.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  if (S_ISLNK(st.st_mode)) {
    e.kind = 'l';
    char target[4096];
    // readlink writes no terminating null, so the string is built from the returned length.
    ssize_t n = readlink(host.c_str(), target, sizeof target);
    e.content = n > 0 ? std::string(target, (size_t)n) : "";
  } else if (S_ISDIR(st.st_mode)) {
    e.kind = 'd';
  } else if (S_ISREG(st.st_mode)) {
    // Only regular files are opened. A pipe or device keeps the kind '?' and no content, since
    // reading one could block the test.
    e.kind = 'f';
    e.content = HostileHash(ReadHostFile(host));
  }
  (*out)[rel] = e;
  if (e.kind != 'd') return;
  DIR *d = opendir(host.c_str());
  if (!d) return;
  // The names are gathered and the folder closed before the recursion, so a deep tree never holds
  // more than one folder handle open.
  std::vector<std::string> names;
  while (dirent *de = readdir(d))
    if (strcmp(de->d_name, ".") && strcmp(de->d_name, "..")) names.push_back(de->d_name);
  closedir(d);
  for (const std::string &n : names) Walk(root, rel + "/" + n, out);
}

// Printable form of a name that may hold control characters.
std::string Shown(const std::string &s) {
  std::string o;
  // Unsigned char matters here: with a signed char, bytes from 0x80 up would be negative and pass
  // the test for control characters. UTF-8 names stay readable, and a line feed becomes \x0a.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) {
      char b[8];
      snprintf(b, sizeof b, "\\x%02x", c);
      o += b;
    } else {
      o += (char)c;
    }
  }
  return o;
}

}  // namespace

// The checks compare only these digests, so a snapshot need not keep whole recordings in memory.
// The multiplication is meant to wrap at 64 bits.
std::string HostileHash(const std::string &data) {
  unsigned long long h = 1469598103934665603ULL;
  for (unsigned char c : data) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  char b[24];
  snprintf(b, sizeof b, "%016llx", h);
  return b;
}

HostileSnapshot SnapshotTree(const std::string &hostPath) {
  HostileSnapshot s;
  Walk(hostPath, "", &s);
  return s;
}

void HostileDisk::SetUp() {
  E2eRun::SetUp();
  // A sibling of the box root: nothing the plug-in does may reach it.
  std::string tmpl = box.root() + "-outside-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable copy that ends in a null.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  ASSERT_NE(mkdtemp(buf.data()), nullptr) << strerror(errno);
  outside = buf.data();
  PutLanguageFile();
  PutBusybox();
  // Inf() encodes its headers as ST_TMSS, the same system type as this list's entry; the two must
  // stay in step.
  std::vector<byte> list = MakeModelList({{22010, "Test Sat 1", ST_TMSS, 4, 0}});
  PutFile(kModelListSettings, std::string(list.begin(), list.end()));
}

void HostileDisk::TearDown() {
  // outside is still empty when SetUp stopped before the folder was made. Setting the environment
  // variable keeps the folder for inspection.
  if (!outside.empty() && !getenv("MORVANTIDE_KEEP_BOXROOT")) RemoveTree(outside);
}

std::string HostileDisk::Outside(const std::string &rel) const {
  return rel.empty() ? outside : outside + "/" + rel;
}

void HostileDisk::PutOutside(const std::string &rel, const std::string &data) {
  std::string host = Outside(rel);
  // Makes each parent folder in turn: for "Films/x.rec" the search starts behind the sentinel
  // folder's own slash and makes "Films". Results of mkdir are ignored because the folder may
  // exist already; a real failure shows up at fopen.
  for (size_t i = outside.size() + 1; (i = host.find('/', i)) != std::string::npos; i++)
    mkdir(host.substr(0, i).c_str(), 0777);
  FILE *f = fopen(host.c_str(), "wb");
  ASSERT_NE(f, nullptr) << host;
  ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
  ASSERT_EQ(fclose(f), 0);
}

void HostileDisk::PutLink(const std::string &boxPath, const std::string &target) {
  size_t slash = boxPath.rfind('/');
  ASSERT_TRUE(box.MakeDir(boxPath.substr(0, slash)));
  // symlink fails when the name is taken, so the place has to be emptied first.
  RemoveTree(box.Host(boxPath));  // whatever stood there
  ASSERT_EQ(symlink(target.c_str(), box.Host(boxPath).c_str()), 0)
      << Shown(boxPath) << ": " << strerror(errno);
}

void HostileDisk::BeforeBoxsimStarts() {
  // The list is not emptied here, so links planted once are put back at every later start within
  // the same test.
  for (const auto &l : planted) PutLink(l.first, l.second);
}

void HostileDisk::PutDir(const std::string &boxPath) { ASSERT_TRUE(box.MakeDir(boxPath)); }

std::string HostileDisk::Recording(const std::string &tag, int pictures) {
  tsw::Writer w;
  tsw::StreamSpec spec;
  spec.pictures = pictures;
  tsw::WriteSimpleStream(w, spec);
  std::string s(w.data.begin(), w.data.end());
  // A null packet (PID 0x1FFF) whose payload makes this recording unique.
  std::string null(188, '\xFF');
  // Bytes 47 1F FF 10 are the sync byte, PID 0x1FFF and "payload only" with counter 0. The tag
  // fills at most 188 - 4 = 184 bytes and the rest stays 0xFF, so tags that differ only after byte
  // 184 give equal recordings.
  null[0] = 0x47;
  null[1] = 0x1F;
  null[2] = (char)0xFF;
  null[3] = 0x10;
  null.replace(4, std::min<size_t>(tag.size(), 184), tag.substr(0, 184));
  return s + null;
}

std::string HostileDisk::Inf(const HostileInf &h) {
  RecHeaderInfo info;
  memset(&info, 0, sizeof info);
  info.HeaderMagic = INF_MAGIC_BE;
  info.HeaderVersion = INF_VERSION_WRITTEN;
  // The day number goes in the upper 16 bits, the hour in the next 8 and the minute in the lowest
  // 8: 20:10 is 20 * 256 + 10 = 5130.
  info.StartTime = (dword)tsw::MjdFromDate(2026, 12, 21) * 65536u + (20 << 8 | 10);
  // Whole minutes and the remainder are stored apart: 3590 seconds become 59 and 50.
  info.DurationMin = (word)(h.seconds / 60);
  info.DurationSec = (word)(h.seconds % 60);
  info.ADCopyFlag = h.adCopy ? 1 : 0;
  info.EventID = h.eventId;
  info.EventStartTime = (dword)tsw::MjdFromDate(2026, 12, 21) * 65536u + (20 << 8 | 15);
  info.VideoPID = 0x200;
  info.AudioPID = 0x201;
  info.PMTPID = 0x100;
  info.PCRPID = 0x200;
  info.ServiceID = 0x101;
  info.VideoStreamType = 0x02;
  info.AudioStreamType = 0x03;
  snprintf(info.ServiceName, sizeof info.ServiceName, "Test One");
  snprintf(info.EventName, sizeof info.EventName, "Test");
  std::vector<byte> buf(RECHEADER_BUFFER_SIZE);
  EXPECT_EQ(HDD_EncodeRECHeader(buf.data(), &info, ST_TMSS), 1);
  std::string inf(buf.begin(), buf.begin() + INF_SIZE);
  // The flag bytes are patched after encoding. The first two are overwritten, while flags2 is only
  // ORed in, so bits the encoder set there survive.
  inf[INF_SCANFLAGS] = (char)h.scanFlags;
  inf[INF_CRYPTFLAGS] = (char)h.crypt;
  inf[INF_FLAGS2] = (char)((byte)inf[INF_FLAGS2] | h.flags2);
  return inf;
}

void HostileDisk::PutRecording(const std::string &rec, const HostileInf &h, bool withNav) {
  PutFile(rec, Recording(rec));
  PutFile(rec + ".inf", Inf(h));
  // The path at the end makes each nav's content unique. With equal contents, a surviving copy
  // that may change could hide the loss of a protected one.
  if (withNav) PutFile(rec + ".nav", std::string(32 * 25, '\x01') + rec);
}

int HostileDisk::RunHostile(const std::string &script, const std::vector<std::string> &options) {
  const std::string disk = box.Host("/mnt/hd");
  auto recordings = [&]() {
    // content hash -> box paths holding it
    std::multimap<std::string, std::string> byHash;
    for (const auto &kv : SnapshotTree(disk)) {
      const std::string &rel = kv.first;
      bool own = false;
      for (const char *f : kNotRecordings)
        own = own || rel == f || rel.compare(0, strlen(f) + 1, std::string(f) + "/") == 0;
      // Empty files are skipped: they have no content to lose, and all of them would share one
      // hash.
      if (own || kv.second.kind != 'f' || kv.second.size == 0) continue;
      if (!IsRecordingOrSidecar(rel.substr(rel.rfind('/') + 1))) continue;
      byHash.insert({kv.second.content, "/mnt/hd" + rel});
    }
    return byHash;
  };
  // Both "before" pictures are taken ahead of Run, so everything a test puts on the disk or
  // outside must be in place by now.
  const HostileSnapshot outsideBefore = SnapshotTree(outside);
  const auto before = recordings();

  int status = Run(script, options);

  const HostileSnapshot outsideAfter = SnapshotTree(outside);
  // The modification time is compared too, so rewriting a file with the same bytes is reported,
  // and so is a file made and removed again, through its folder's time.
  for (const auto &kv : outsideBefore) {
    auto it = outsideAfter.find(kv.first);
    if (it == outsideAfter.end())
      ADD_FAILURE() << "outside the box root, " << Shown(kv.first) << " is gone";
    else if (it->second != kv.second)
      ADD_FAILURE() << "outside the box root, " << Shown(kv.first) << " was changed ("
                    << kv.second.kind << " " << kv.second.size << " bytes -> " << it->second.kind
                    << " " << it->second.size << " bytes)";
  }
  for (const auto &kv : outsideAfter)
    if (!outsideBefore.count(kv.first))
      ADD_FAILURE() << "outside the box root, " << Shown(kv.first) << " was created";

  // Each content must still be there as often as it was (anywhere on the disk:
  // moves and renames are allowed), unless every file holding it may change.
  const auto after = recordings();
  // upper_bound jumps to the next distinct hash, so each content is judged once with all its
  // paths.
  for (auto it = before.begin(); it != before.end(); it = before.upper_bound(it->first)) {
    auto range = before.equal_range(it->first);
    size_t protectedCopies = 0;
    std::string names;
    for (auto r = range.first; r != range.second; ++r) {
      if (!mayChange.count(r->second)) protectedCopies++;
      names += " " + Shown(r->second);
    }
    // If two files shared a content and one may change, one copy must remain. If both may change,
    // the number needed is 0 and the test cannot fail.
    if (after.count(it->first) < protectedCopies)
      ADD_FAILURE() << "the content of" << names << " was lost or overwritten";
  }
  // The output is searched as well as the status returned, because a sanitizer can report an error
  // without changing the exit status.
  for (const char *report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
    EXPECT_EQ(runOutput.find(report), std::string::npos) << runOutput;
  return status;
}

// Matches text anywhere in a line and keeps the log's order, so callers can count the lines or
// look at the first.
std::vector<std::string> HostileDisk::LogWith(const std::string &text) const {
  std::vector<std::string> out;
  for (const std::string &l : LogLines())
    if (l.find(text) != std::string::npos) out.push_back(l);
  return out;
}

std::string HostileDisk::ReadHost(const std::string &hostPath) { return ReadHostFile(hostPath); }
