// Trimwell: strips a recording. Filler packets (PID 0x1FFF) always go; with -e
// the programme guide (EIT, PID 0x12), with -t every teletext stream, with -tt
// the teletext streams except those carrying subtitle pages, which stay in the
// recording. Progress goes to standard error as six-byte records (" 42%\r\n"),
// a summary to standard output; the header ".inf" is copied with the stripped
// flag set and the subtitle file ".srt" is carried along. Exit status 0 on
// success; a failed run removes its partial output.
//
//   Trimwell -s [-e] [-t | -tt] IN OUT
//
// TRIMWELL_PACE_MS in the environment sleeps that long after each progress
// record (for watching a run, and for tests that stop one half-way).
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr int TS_SIZE = 188;
constexpr uint8_t TS_SYNC = 0x47;
constexpr uint16_t PID_PAT = 0x0000;   // ISO/IEC 13818-1 2.4.4.3
constexpr uint16_t PID_EIT = 0x0012;   // ETSI EN 300 468 5.1.3
constexpr uint16_t PID_NULL = 0x1FFF;  // ISO/IEC 13818-1 2.4.3.3
constexpr uint8_t TID_PAT = 0x00;
constexpr uint8_t TID_PMT = 0x02;
constexpr uint8_t STREAM_TYPE_PES_PRIVATE = 0x06;      // ISO/IEC 13818-1 table 2-34
constexpr uint8_t DESC_VBI_TELETEXT = 0x46;            // ETSI EN 300 468 6.2.47
constexpr uint8_t DESC_TELETEXT = 0x56;                // ETSI EN 300 468 6.2.43
constexpr uint8_t TELETEXT_TYPE_SUBTITLE = 0x02;       // ETSI EN 300 468 table 94
constexpr uint8_t TELETEXT_TYPE_SUBTITLE_HOH = 0x05;
// Byte 7 of the recording header holds the scan flags.
constexpr size_t INF_SCANFLAGS = 7;
constexpr uint8_t INF_HAS_BEEN_STRIPPED = 0x04;
constexpr uint8_t INF_TO_BE_STRIPPED = 0x08;
// Packets looked at for PAT and PMT before stripping starts.
constexpr long PROBE_PACKETS = 100000;
constexpr size_t BLOCK_UNITS = 1024;

struct Options {
  bool filler = false, epg = false, teletext = false, keepSubtitles = false;
  std::string in, out;
};

uint16_t PidOf(const uint8_t *p) { return (uint16_t)((p[1] & 0x1F) << 8 | p[2]); }
uint16_t GetBE16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }

// The section starting in a packet with payload_unit_start set, if it lies
// whole in this packet; nullptr otherwise. n receives its length.
const uint8_t *SectionIn(const uint8_t *p, size_t *n) {
  if (!(p[1] & 0x40) || !(p[3] & 0x10)) return nullptr;
  size_t pos = 4;
  if (p[3] & 0x20) pos += 1 + p[4];
  if (pos >= TS_SIZE) return nullptr;
  pos += 1 + p[pos];  // pointer field
  if (pos + 3 > TS_SIZE) return nullptr;
  size_t len = 3 + ((p[pos + 1] & 0x0F) << 8 | p[pos + 2]);
  if (pos + len > TS_SIZE) return nullptr;
  *n = len;
  return p + pos;
}

// Unit size of the file from its first units: 188, 192, or 0 when neither.
int DetectUnit(FILE *f) {
  uint8_t buf[192 * 4];
  size_t n = fread(buf, 1, sizeof buf, f);
  rewind(f);
  for (int unit : {188, 192}) {
    int off = unit - TS_SIZE;
    bool ok = n >= (size_t)(unit * 3);
    for (int i = 0; ok && i < 3; i++) ok = buf[off + i * unit] == TS_SYNC;
    if (ok) return unit;
  }
  return 0;
}

struct Teletext {
  std::set<uint16_t> strip;      // teletext PIDs to remove
  std::set<uint16_t> subtitles;  // teletext PIDs kept for their subtitle pages
};

// Reads PAT and PMTs from the start of the file.
Teletext FindTeletext(FILE *f, int unit, bool keepSubtitles) {
  Teletext t;
  std::set<uint16_t> pmtPids, pmtSeen;
  std::vector<uint8_t> u(unit);
  for (long i = 0; i < PROBE_PACKETS && fread(u.data(), 1, unit, f) == (size_t)unit; i++) {
    const uint8_t *p = u.data() + (unit - TS_SIZE);
    if (p[0] != TS_SYNC) continue;
    uint16_t pid = PidOf(p);
    size_t n = 0;
    const uint8_t *s = SectionIn(p, &n);
    if (!s || n < 12) continue;
    if (pid == PID_PAT && s[0] == TID_PAT) {
      for (size_t k = 8; k + 4 <= n - 4; k += 4)
        if (GetBE16(s + k) != 0) pmtPids.insert(GetBE16(s + k + 2) & 0x1FFF);
    } else if (pmtPids.count(pid) && s[0] == TID_PMT && !pmtSeen.count(pid)) {
      pmtSeen.insert(pid);
      size_t k = 12 + (GetBE16(s + 10) & 0x0FFF);
      while (k + 5 <= n - 4) {
        uint8_t type = s[k];
        uint16_t es = GetBE16(s + k + 1) & 0x1FFF;
        size_t infoLen = GetBE16(s + k + 3) & 0x0FFF;
        size_t d = k + 5, end = std::min(d + infoLen, n - 4);
        bool teletext = false, subtitles = false;
        while (type == STREAM_TYPE_PES_PRIVATE && d + 2 <= end) {
          uint8_t tag = s[d], len = s[d + 1];
          if (tag == DESC_TELETEXT || tag == DESC_VBI_TELETEXT) {
            teletext = true;
            // Entries of five bytes: language (3), type and magazine, page.
            for (size_t e = d + 2; tag == DESC_TELETEXT && e + 5 <= d + 2 + len && e + 5 <= end;
                 e += 5) {
              uint8_t ttype = s[e + 3] >> 3;
              if (ttype == TELETEXT_TYPE_SUBTITLE || ttype == TELETEXT_TYPE_SUBTITLE_HOH)
                subtitles = true;
            }
          }
          d += 2 + len;
        }
        if (teletext) {
          if (keepSubtitles && subtitles)
            t.subtitles.insert(es);
          else
            t.strip.insert(es);
        }
        k += 5 + infoLen;
      }
    }
    if (!pmtPids.empty() && pmtSeen.size() == pmtPids.size()) break;
  }
  rewind(f);
  return t;
}

int Usage() {
  fputs("usage: Trimwell -s [-e] [-t | -tt] IN OUT\n", stdout);
  return 1;
}

bool CopyFile(const std::string &from, const std::string &to, bool markStripped) {
  FILE *in = fopen(from.c_str(), "rb");
  if (!in) return false;
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(in);
  if (markStripped && data.size() > INF_SCANFLAGS) {
    data[INF_SCANFLAGS] |= INF_HAS_BEEN_STRIPPED;
    data[INF_SCANFLAGS] &= (uint8_t)~INF_TO_BE_STRIPPED;
  }
  FILE *out = fopen(to.c_str(), "wb");
  if (!out) return false;
  bool ok = fwrite(data.data(), 1, data.size(), out) == data.size();
  return fclose(out) == 0 && ok;
}

// "dir/Film.rec" -> "dir/Film" + ext (the dot of the file name only).
std::string ReplaceExtension(const std::string &path, const std::string &ext) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

void Progress(int percent, long paceMs) {
  char rec[8];
  snprintf(rec, sizeof rec, "%3d%%\r\n", percent);
  ssize_t w = write(STDERR_FILENO, rec, 6);
  (void)w;
  if (paceMs > 0) usleep((useconds_t)paceMs * 1000);
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-s") o.filler = true;
    else if (a == "-e") o.epg = true;
    else if (a == "-t") o.teletext = true;
    else if (a == "-tt") o.teletext = o.keepSubtitles = true;
    else if (!a.empty() && a[0] == '-') return Usage();
    else files.push_back(a);
  }
  if (files.size() != 2) return Usage();
  o.in = files[0];
  o.out = files[1];
  const char *pace = getenv("TRIMWELL_PACE_MS");
  long paceMs = pace ? atol(pace) : 0;

  FILE *in = fopen(o.in.c_str(), "rb");
  if (!in) {
    printf("cannot open %s: %s\r\n", o.in.c_str(), strerror(errno));
    return 2;
  }
  int unit = DetectUnit(in);
  if (unit == 0) {
    printf("%s is not a transport stream\r\n", o.in.c_str());
    fclose(in);
    return 2;
  }
  fseeko(in, 0, SEEK_END);
  long long total = (long long)ftello(in) / unit;
  rewind(in);
  Teletext tt = o.teletext ? FindTeletext(in, unit, o.keepSubtitles) : Teletext();

  FILE *out = fopen(o.out.c_str(), "wb");
  if (!out) {
    printf("cannot create %s: %s\r\n", o.out.c_str(), strerror(errno));
    fclose(in);
    return 3;
  }
  long long kept = 0, filler = 0, epg = 0, teletext = 0, read = 0;
  int lastPercent = -1;
  std::vector<uint8_t> block(BLOCK_UNITS * unit), outBlock;
  outBlock.reserve(block.size());
  bool ok = true;
  size_t n;
  while (ok && (n = fread(block.data(), unit, BLOCK_UNITS, in)) > 0) {
    outBlock.clear();
    for (size_t i = 0; i < n; i++) {
      const uint8_t *u = block.data() + i * unit;
      const uint8_t *p = u + (unit - TS_SIZE);
      uint16_t pid = PidOf(p);
      // A unit out of sync is kept: it may be data the receiver can still use.
      if (p[0] == TS_SYNC) {
        if (o.filler && pid == PID_NULL) { filler++; continue; }
        if (o.epg && pid == PID_EIT) { epg++; continue; }
        if (tt.strip.count(pid)) { teletext++; continue; }
      }
      outBlock.insert(outBlock.end(), u, u + unit);
      kept++;
    }
    read += (long long)n;
    ok = fwrite(outBlock.data(), 1, outBlock.size(), out) == outBlock.size();
    int percent = total ? (int)(read * 100 / total) : 100;
    if (percent != lastPercent) Progress(lastPercent = percent, paceMs);
  }
  ok = ok && !ferror(in);
  fclose(in);
  ok = fclose(out) == 0 && ok;
  if (!ok) {
    printf("writing %s failed\r\n", o.out.c_str());
    unlink(o.out.c_str());
    return 3;
  }

  // Side files that stay true after stripping go along; positions in a nav or
  // cut file would not, so those are left to be made again.
  CopyFile(o.in + ".inf", o.out + ".inf", true);
  CopyFile(ReplaceExtension(o.in, ".srt"), ReplaceExtension(o.out, ".srt"), false);

  printf("Packets: %lld read, %lld kept (%d bytes each)\r\n", read, kept, unit);
  printf("Removed: %lld filler, %lld EPG, %lld teletext\r\n", filler, epg, teletext);
  if (!tt.subtitles.empty()) printf("Kept %zu teletext stream(s) with subtitles\r\n", tt.subtitles.size());
  printf("Output: %s\r\n", o.out.c_str());
  return 0;
}
