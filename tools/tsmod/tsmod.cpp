// tsmod: changes a recording the way broadcast and reception would have. It
// inserts EIT present/following sections (and optionally an SDT) at a point of
// the recording, sets the scrambling bits on stretches of video packets and can
// remove every PCR. Input and output are 188-byte packets or 192-byte units.
//
//   tsmod IN OUT [options]     (run without arguments for the option list)
#include <errno.h>
#include <iconv.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/common/sectioncrc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies a recording unit by unit and changes it on the way. The options are read first, then
// Probe learns the service, stream ids and video PID from the tables at the start of the file, and
// values given as options take precedence. The EIT and SDT sections are built once from these and
// cut into packets anew at each insertion point, with continuity counters that run on from group
// to group. The copy loop inserts the groups, leaves out the packets they replace, removes PCRs
// and marks video packets as scrambled. Errors end the program through Fail, so the steps after a
// check can rely on it.
constexpr int TS_SIZE = 188;
constexpr uint8_t TS_SYNC = 0x47;
constexpr uint16_t PID_PAT = 0x0000;     // ISO/IEC 13818-1 2.4.4.3
constexpr uint16_t PID_SDT = 0x0011;     // ETSI EN 300 468 5.1.3
constexpr uint16_t PID_EIT = 0x0012;
constexpr uint8_t TID_PAT = 0x00;
constexpr uint8_t TID_PMT = 0x02;
constexpr uint8_t TID_SDT_ACTUAL = 0x42;  // ETSI EN 300 468 5.2.3
constexpr uint8_t TID_EIT_PF_ACTUAL = 0x4E;  // ETSI EN 300 468 5.2.4
constexpr uint8_t DESC_SERVICE = 0x48;       // ETSI EN 300 468 6.2.33
constexpr uint8_t DESC_SHORT_EVENT = 0x4D;   // ETSI EN 300 468 6.2.37
// Packets read at the start to learn PAT, PMT and SDT.
constexpr size_t PROBE_PACKETS = 200000;

void Usage() {
  fputs(
      "usage: tsmod IN OUT [options]\n"
      "EIT present/following (each --event makes one section, numbered in order):\n"
      "  --event ID            start an event (decimal or 0x hex)\n"
      "  --start 'YYYY-MM-DD HH:MM:SS'   start time, UTC\n"
      "  --duration HH:MM:SS   duration\n"
      "  --running N           running status (default 4, running)\n"
      "  --charset CS          table of the following --name/--text: 6937 (default,\n"
      "                        no selector), 8859-N (standard selector), 8859-N/3\n"
      "                        (three-byte selector), plain-8859-N (no selector), utf8,\n"
      "                        ucs2 (two-byte selector 0x14, big-endian units)\n"
      "  --name TEXT, --text TEXT   event name and description (given in UTF-8)\n"
      "  --lang XXX            ISO 639 language code (default eng)\n"
      "  --service-id N        service of the sections (default: the PAT's first)\n"
      "  --tsid N, --onid N    stream ids (default: PAT's, SDT's or 1)\n"
      "  --eit-at PERCENT      first group at this share of the packets (default 50)\n"
      "  --eit-count K         groups of sections (default 4)\n"
      "  --eit-interval P      packets between groups (default 1000)\n"
      "  --sdt NAME            insert an SDT with this service name (replaces PID 0x11)\n"
      "  --provider NAME       provider name of the SDT (default tsmod)\n"
      "Other changes:\n"
      "  --scramble FIRST:COUNT  scrambling bits on video packets FIRST.. (0-based,\n"
      "                        counted on the video PID; several allowed)\n"
      "  --garble              scrambled packets also get a meaningless payload\n"
      "  --video-pid PID       video PID (default: the PMT's first video stream)\n"
      "  --drop-pcr            remove every PCR\n"
      "  --unit 188|192        unit size (default: detected)\n",
      stderr);
}

[[noreturn]] void Fail(const std::string &msg) {
  fprintf(stderr, "tsmod: %s\n", msg.c_str());
  exit(2);
}

long ParseNumber(const std::string &s, const char *what) {
  char *end = nullptr;
  errno = 0;
  // Base 0 takes decimal, 0x hex and, with a leading zero, octal: "010" is 8. strtol reports
  // overflow only through errno, which is why it is cleared first.
  long v = strtol(s.c_str(), &end, 0);
  if (s.empty() || *end != '\0' || errno != 0 || v < 0) Fail(std::string("bad ") + what + ": " + s);
  return v;
}

// ---------------------------------------------------------------- sections
uint32_t Crc32(const uint8_t *p, size_t n) { return SectionCrc32(p, n); }

// Big-endian, as the sections need it; bits above the low 16 are dropped.
void Put16(Bytes &b, unsigned v) {
  b.push_back((uint8_t)(v >> 8));
  b.push_back((uint8_t)v);
}

// Sets section_length (long form, private bit as given) and appends the CRC.
void FinishSection(Bytes &s, uint8_t highBits) {
  // The length counts what follows the three header bytes, including the four CRC bytes still to
  // come: 50 bytes so far give 51.
  size_t len = s.size() - 3 + 4;
  // With the three header bytes this makes 4096, the largest section.
  if (len > 4093) Fail("section too long");
  s[1] = (uint8_t)(highBits | ((len >> 8) & 0x0F));
  s[2] = (uint8_t)len;
  // The CRC covers the length field, so the length has to be in place first.
  uint32_t crc = Crc32(s.data(), s.size());
  for (int i = 3; i >= 0; i--) s.push_back((uint8_t)(crc >> (8 * i)));
}

// Holds for 0 to 99: 45 becomes 0x45.
uint8_t Bcd(int v) { return (uint8_t)(((v / 10) << 4) | (v % 10)); }

// Modified Julian day of a calendar date (days from civil, 1858-11-17 = 0).
long Mjd(int y, int m, int d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at its end.
  y -= m <= 2;
  // Rounds down for negative years too; plain division would round towards zero.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  // Day of the March-based year, from 0: 1 March gives 0 and 1 January gives 306.
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves the count to 1970-01-01, whose Julian day number here is 40587. For that date era
  // is 4 and doe 135080, so 584388 + 135080 - 719468 + 40587 = 40587.
  return era * 146097 + doe - 719468 + 40587;
}

// Text in a DVB character table: selector bytes, then the converted text.
struct Charset {
  // The defaults stand for ISO 6937, the table DVB assumes when a text has no selector.
  std::string iconvName = "ISO_6937";
  Bytes selector;
};

Charset ParseCharset(const std::string &cs) {
  Charset c;
  if (cs == "6937") return c;
  if (cs == "utf8") {
    c.iconvName = "UTF-8";
    c.selector = {0x15};
    return c;
  }
  if (cs == "ucs2") {
    c.iconvName = "UCS-2BE";
    c.selector = {0x14};
    return c;
  }
  std::string rest = cs;
  bool plain = false, three = false;
  if (rest.rfind("plain-", 0) == 0) {
    plain = true;
    rest = rest.substr(6);
  }
  // The size test keeps size() - 2 from wrapping on short input.
  if (rest.size() > 2 && rest.compare(rest.size() - 2, 2, "/3") == 0) {
    three = true;
    rest = rest.substr(0, rest.size() - 2);
  }
  if (rest.rfind("8859-", 0) != 0) Fail("unknown charset " + cs);
  long n = ParseNumber(rest.substr(5), "charset");
  // There is no ISO 8859-12.
  if (n < 1 || n > 16 || n == 12) Fail("unknown charset " + cs);
  c.iconvName = "ISO-8859-" + std::to_string(n);
  // Plain wins over "/3": the text is converted but carries no selector at all.
  if (plain) return c;
  // 8859-9 gets the single byte 0x05. Parts 1 to 4 and 16 have no one-byte selector here and get
  // 0x10 0x00 and the part number, as does any part with "/3".
  if (!three && n >= 5 && n <= 15)
    c.selector = {(uint8_t)(n - 4)};  // one-byte selectors 0x01-0x0B: 8859-5 .. 8859-15
  else
    c.selector = {0x10, 0x00, (uint8_t)n};
  return c;
}

Bytes Encode(const std::string &utf8, const Charset &c) {
  Bytes out = c.selector;
  // An empty text is the selector alone, without opening a converter.
  if (utf8.empty()) return out;
  iconv_t cd = iconv_open(c.iconvName.c_str(), "UTF-8");
  if (cd == (iconv_t)-1) Fail("iconv cannot convert to " + c.iconvName);
  std::string in = utf8;
  // Ample for the tables offered: the largest growth is ASCII to UCS-2, one byte to two.
  std::vector<char> buf(in.size() * 4 + 16);
  char *ip = &in[0], *op = buf.data();
  size_t il = in.size(), ol = buf.size();
  if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1) Fail("text not representable in " + c.iconvName);
  iconv_close(cd);
  // iconv has moved op to the end of its output, so op marks how much of buf is filled.
  out.insert(out.end(), buf.data(), op);
  return out;
}

struct Event {
  uint16_t id = 0;
  int year = 2026, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int durHour = 0, durMinute = 0, durSecond = 0;
  int running = 4;
  std::string lang = "eng";
  // Held already encoded, in the character table in force when the option was read.
  Bytes name, text;
};

// Builds one section with one event. number is the section's place in the group and last the
// highest such number; main numbers the events from 0 in the order given.
Bytes BuildEit(const Event &e, uint16_t sid, uint16_t tsid, uint16_t onid, int number, int last) {
  // The two zeros hold the place of the length, which FinishSection fills in.
  Bytes s = {TID_EIT_PF_ACTUAL, 0, 0};
  Put16(s, sid);
  s.push_back(0xC1);  // version 0, current
  s.push_back((uint8_t)number);
  s.push_back((uint8_t)last);
  Put16(s, tsid);
  Put16(s, onid);
  s.push_back((uint8_t)last);  // segment_last_section_number
  s.push_back(TID_EIT_PF_ACTUAL);
  Put16(s, e.id);
  Put16(s, (unsigned)Mjd(e.year, e.month, e.day));
  s.push_back(Bcd(e.hour));
  s.push_back(Bcd(e.minute));
  s.push_back(Bcd(e.second));
  s.push_back(Bcd(e.durHour));
  s.push_back(Bcd(e.durMinute));
  s.push_back(Bcd(e.durSecond));
  Bytes d = {DESC_SHORT_EVENT, 0};
  // The code takes exactly three bytes: "de" is padded with a space and longer text is cut.
  for (int i = 0; i < 3; i++) d.push_back(i < (int)e.lang.size() ? (uint8_t)e.lang[i] : ' ');
  // Each length is stored in one byte, so it is checked before the casts below.
  if (e.name.size() > 255 || e.text.size() > 255) Fail("event text longer than 255 bytes");
  d.push_back((uint8_t)e.name.size());
  d.insert(d.end(), e.name.begin(), e.name.end());
  d.push_back((uint8_t)e.text.size());
  d.insert(d.end(), e.text.begin(), e.text.end());
  // The language and the two length bytes take 5 of the 255, which leaves 250 for name and text
  // together.
  if (d.size() - 2 > 255) Fail("name and text do not fit one short event descriptor");
  d[1] = (uint8_t)(d.size() - 2);
  unsigned loop = (unsigned)d.size();
  // Running status fills the top three bits, the next bit stays 0 (not scrambled) and the low
  // twelve hold the loop length: status 4 with 20 bytes gives 0x8014.
  Put16(s, ((unsigned)(e.running & 7) << 13) | loop);
  s.insert(s.end(), d.begin(), d.end());
  FinishSection(s, 0xF0);
  return s;
}

// Describes a single service. The names are written byte for byte as given, without Encode and
// without a selector.
Bytes BuildSdt(uint16_t sid, uint16_t tsid, uint16_t onid, const std::string &provider,
               const std::string &name) {
  Bytes s = {TID_SDT_ACTUAL, 0, 0};
  Put16(s, tsid);
  s.push_back(0xC1);
  s.push_back(0);
  s.push_back(0);
  Put16(s, onid);
  s.push_back(0xFF);
  Put16(s, sid);
  s.push_back(0xFD);  // no EIT schedule, EIT present/following present
  Bytes d = {DESC_SERVICE, 0, 0x01};
  d.push_back((uint8_t)provider.size());
  d.insert(d.end(), provider.begin(), provider.end());
  d.push_back((uint8_t)name.size());
  d.insert(d.end(), name.begin(), name.end());
  // Also catches a single name over 255 bytes, whose length byte above would have wrapped, since
  // the descriptor is then too long as well.
  if (d.size() - 2 > 255) Fail("SDT names too long");
  d[1] = (uint8_t)(d.size() - 2);
  Put16(s, (4u << 13) | (unsigned)d.size());  // running, free
  s.insert(s.end(), d.begin(), d.end());
  FinishSection(s, 0xF0);
  return s;
}

// Splits a section over packets of pid (pointer field 0, 0xFF stuffing).
void Packetize(const Bytes &section, uint16_t pid, uint8_t *cc, std::vector<Bytes> *out) {
  size_t pos = 0;
  bool first = true;
  while (pos < section.size() || first) {
    // Filled with 0xFF beforehand, so whatever the section does not cover is already stuffing.
    Bytes p(TS_SIZE, 0xFF);
    p[0] = TS_SYNC;
    p[1] = (uint8_t)((first ? 0x40 : 0) | ((pid >> 8) & 0x1F));
    p[2] = (uint8_t)pid;
    // The counter belongs to the caller, so it runs on over sections and groups of the same PID; a
    // jump would look like packet loss to a receiver.
    p[3] = (uint8_t)(0x10 | (*cc & 0x0F));
    *cc = (uint8_t)((*cc + 1) & 0x0F);
    size_t at = 4;
    // The pointer field costs the first packet one byte: 183 bytes of the section fit there and
    // 184 in later ones, so 200 bytes are split into 183 and 17.
    if (first) p[at++] = 0;
    size_t n = std::min(section.size() - pos, (size_t)TS_SIZE - at);
    memcpy(&p[at], section.data() + pos, n);
    pos += n;
    first = false;
    out->push_back(p);
  }
}

// ---------------------------------------------------------------- reading the stream
uint16_t Pid(const uint8_t *p) { return (uint16_t)(((p[1] & 0x1F) << 8) | p[2]); }

// Payload start of a packet (after the adaptation field); -1 when none.
int PayloadOffset(const uint8_t *p) {
  if ((p[3] & 0x10) == 0) return -1;
  int at = 4;
  // The length byte does not count itself: a field of 7 bytes puts the payload at 12.
  if (p[3] & 0x20) at += 1 + p[4];
  // A length that fills or overruns the packet leaves no payload.
  return at < TS_SIZE ? at : -1;
}

struct StreamInfo {
  // -1 means not known. A serviceId set before Probe picks the service whose PMT is looked for.
  int serviceId = -1, tsid = -1, onid = -1, pmtPid = -1, videoPid = -1;
};

// Reads the first section that starts in a packet (no sections over packets
// needed: PAT, PMT and SDT of the recordings we change fit one packet).
bool SectionInPacket(const uint8_t *p, const uint8_t **sec, size_t *len) {
  if ((p[1] & 0x40) == 0) return false;
  int at = PayloadOffset(p);
  if (at < 0) return false;
  at += 1 + p[at];  // pointer field
  // The three header bytes must lie in the packet before the length in them can be read.
  if (at + 3 > TS_SIZE) return false;
  size_t l = 3 + (((p[at + 1] & 0x0F) << 8) | p[at + 2]);
  if (at + l > (size_t)TS_SIZE) return false;
  *sec = p + at;
  *len = l;
  // *sec points into the packet itself, so it holds only until that buffer is filled again.
  return true;
}

// Reads from the current file position and leaves it moved, so main seeks to the start before and
// after. The PMT is recognised only once a PAT has given its PID.
void Probe(FILE *f, int unit, int prefix, StreamInfo *info) {
  std::vector<uint8_t> u(unit);
  for (size_t i = 0; i < PROBE_PACKETS && fread(u.data(), 1, unit, f) == (size_t)unit; i++) {
    const uint8_t *p = u.data() + prefix;
    if (p[0] != TS_SYNC) continue;
    const uint8_t *s;
    size_t l;
    if (!SectionInPacket(p, &s, &l)) continue;
    uint16_t pid = Pid(p);
    // The first PAT that lists the service settles the PMT PID. If the service is not in it, later
    // PATs are tried.
    if (pid == PID_PAT && s[0] == TID_PAT && info->pmtPid < 0) {
      if (info->tsid < 0) info->tsid = (s[3] << 8) | s[4];
      // Entries of four bytes start after the eight header bytes; the last four bytes are the CRC.
      for (size_t k = 8; k + 4 <= l - 4; k += 4) {
        int prog = (s[k] << 8) | s[k + 1];
        // Program number 0 points to the network table, not to a service.
        if (prog == 0) continue;
        if (info->serviceId < 0) info->serviceId = prog;
        if (prog != info->serviceId) continue;
        info->pmtPid = ((s[k + 2] & 0x1F) << 8) | s[k + 3];
        break;
      }
    } else if (pid == PID_SDT && s[0] == TID_SDT_ACTUAL && info->onid < 0 && l >= 11) {
      info->onid = (s[8] << 8) | s[9];
    } else if ((int)pid == info->pmtPid && s[0] == TID_PMT && info->videoPid < 0 && l >= 12) {
      // Skips the program's own descriptors, whose length stands in bytes 10 and 11.
      size_t k = 12 + (((s[10] & 0x0F) << 8) | s[11]);
      while (k + 5 <= l - 4) {
        uint8_t type = s[k];
        // The stream types of MPEG-1, MPEG-2, MPEG-4 Visual, H.264 and HEVC video.
        if (type == 0x01 || type == 0x02 || type == 0x10 || type == 0x1B || type == 0x24) {
          info->videoPid = ((s[k + 1] & 0x1F) << 8) | s[k + 2];
          break;
        }
        // Five fixed bytes, then the stream's descriptors.
        k += 5 + (((s[k + 3] & 0x0F) << 8) | s[k + 4]);
      }
    }
    // Without an SDT in the recording onid stays -1, and the search runs to the packet limit or
    // the end of the file.
    if (info->pmtPid >= 0 && info->onid >= 0 && info->videoPid >= 0) break;
  }
}

// Removes the PCR of a packet: the rest of the adaptation field moves up and
// the freed bytes become stuffing. True when there was one.
bool DropPcr(uint8_t *p) {
  // A field of length 0 has no flags byte, so p[5] would already be payload.
  if ((p[3] & 0x20) == 0 || p[4] == 0 || (p[5] & 0x10) == 0) return false;
  int afEnd = 5 + p[4];  // one past the adaptation field
  if (afEnd > TS_SIZE) afEnd = TS_SIZE;
  p[5] &= (uint8_t)~0x10;
  // The PCR takes bytes 6 to 11. The field keeps its length so that the payload stays where it is:
  // with p[4] = 20 the field ends at 25, bytes 12 to 24 move to 6 and bytes 19 to 24 become 0xFF.
  if (afEnd >= 12) {
    memmove(p + 6, p + 12, (size_t)(afEnd - 12));
    memset(p + afEnd - 6, 0xFF, 6);
  }
  return true;
}

struct Range {
  // Both count packets on the video PID, not packets of the file.
  uint64_t first, count;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    Usage();
    return 2;
  }
  std::string inPath = argv[1], outPath = argv[2];
  std::vector<Event> events;
  std::vector<Range> scramble;
  // Applies to the --name and --text options that follow, so the order of options matters.
  Charset charset;
  int unitOpt = 0, serviceOpt = -1, tsidOpt = -1, onidOpt = -1, videoOpt = -1;
  double eitAt = 50;
  long eitCount = 4, eitInterval = 1000;
  bool garble = false, dropPcr = false, withSdt = false;
  std::string sdtName, provider = "tsmod";

  for (int i = 3; i < argc; i++) {
    std::string o = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value of " + o);
      // Moves i on, so the loop does not take the value for an option.
      return argv[++i];
    };
    // Event options change the latest --event. The reference is good only until the next event is
    // added, since the vector may move.
    auto current = [&]() -> Event & {
      if (events.empty()) Fail(o + " before --event");
      return events.back();
    };
    if (o == "--event") {
      Event e;
      long id = ParseNumber(value(), "event id");
      if (id > 0xFFFF) Fail("event id above 0xFFFF");
      e.id = (uint16_t)id;
      events.push_back(e);
    } else if (o == "--start") {
      Event &e = current();
      std::string v = value();
      if (sscanf(v.c_str(), "%d-%d-%d %d:%d:%d", &e.year, &e.month, &e.day, &e.hour, &e.minute,
                 &e.second) != 6)
        Fail("bad start time " + v);
    } else if (o == "--duration") {
      Event &e = current();
      std::string v = value();
      if (sscanf(v.c_str(), "%d:%d:%d", &e.durHour, &e.durMinute, &e.durSecond) != 3)
        Fail("bad duration " + v);
    } else if (o == "--running") {
      current().running = (int)ParseNumber(value(), "running status");
    } else if (o == "--charset") {
      charset = ParseCharset(value());
    } else if (o == "--name") {
      Event &e = current();
      e.name = Encode(value(), charset);
    } else if (o == "--text") {
      Event &e = current();
      e.text = Encode(value(), charset);
    } else if (o == "--lang") {
      current().lang = value();
    } else if (o == "--service-id") {
      serviceOpt = (int)ParseNumber(value(), "service id");
    } else if (o == "--tsid") {
      tsidOpt = (int)ParseNumber(value(), "tsid");
    } else if (o == "--onid") {
      onidOpt = (int)ParseNumber(value(), "onid");
    } else if (o == "--eit-at") {
      eitAt = atof(value().c_str());
    } else if (o == "--eit-count") {
      eitCount = ParseNumber(value(), "group count");
    } else if (o == "--eit-interval") {
      eitInterval = ParseNumber(value(), "interval");
    } else if (o == "--sdt") {
      withSdt = true;
      sdtName = value();
    } else if (o == "--provider") {
      provider = value();
    } else if (o == "--scramble") {
      std::string v = value();
      size_t colon = v.find(':');
      if (colon == std::string::npos) Fail("--scramble wants FIRST:COUNT");
      scramble.push_back({(uint64_t)ParseNumber(v.substr(0, colon), "first packet"),
                          (uint64_t)ParseNumber(v.substr(colon + 1), "packet count")});
    } else if (o == "--garble") {
      garble = true;
    } else if (o == "--video-pid") {
      videoOpt = (int)ParseNumber(value(), "video PID");
    } else if (o == "--drop-pcr") {
      dropPcr = true;
    } else if (o == "--unit") {
      unitOpt = (int)ParseNumber(value(), "unit size");
      if (unitOpt != 188 && unitOpt != 192) Fail("unit size is 188 or 192");
    } else {
      Usage();
      Fail("unknown option " + o);
    }
  }

  FILE *in = fopen(inPath.c_str(), "rb");
  if (!in) Fail("cannot open " + inPath);
  uint8_t head[400] = {0};
  size_t headLen = fread(head, 1, sizeof head, in);
  int unit = unitOpt;
  if (unit == 0) {
    // Two sync bytes one unit apart decide. The length tests make sure that the second one was
    // really read.
    if (headLen > 188 && head[0] == TS_SYNC && head[188] == TS_SYNC)
      unit = 188;
    else if (headLen > 196 && head[4] == TS_SYNC && head[196] == TS_SYNC)
      unit = 192;
    else
      Fail("cannot tell the unit size of " + inPath);
  }
  // In 192-byte units a four-byte arrival time stands before the packet.
  const int prefix = unit == 192 ? 4 : 0;
  struct stat st;
  if (fstat(fileno(in), &st) != 0) Fail("cannot stat " + inPath);
  // An incomplete unit at the end is not counted, and the copy loop stops before it as well.
  const uint64_t packets = (uint64_t)st.st_size / unit;

  StreamInfo info;
  // Has to be set before Probe, which looks up this service's PMT. The video PID is set after it
  // instead, to replace what was found.
  if (serviceOpt >= 0) info.serviceId = serviceOpt;
  fseeko(in, 0, SEEK_SET);
  Probe(in, unit, prefix, &info);
  if (videoOpt >= 0) info.videoPid = videoOpt;
  uint16_t sid = (uint16_t)(info.serviceId >= 0 ? info.serviceId : 1);
  uint16_t tsid = (uint16_t)(tsidOpt >= 0 ? tsidOpt : info.tsid >= 0 ? info.tsid : 1);
  uint16_t onid = (uint16_t)(onidOpt >= 0 ? onidOpt : info.onid >= 0 ? info.onid : 1);
  if (!scramble.empty() && info.videoPid < 0) Fail("no video PID to scramble");

  // The packets of one insertion group.
  std::vector<Bytes> group;
  uint8_t ccEit = 0, ccSdt = 0;
  std::vector<Bytes> eitSections, sdtSections;
  // Built before the output is opened, so a text that is too long ends the run without touching an
  // existing output file.
  for (size_t k = 0; k < events.size(); k++)
    eitSections.push_back(BuildEit(events[k], sid, tsid, onid, (int)k, (int)events.size() - 1));
  if (withSdt) sdtSections.push_back(BuildSdt(sid, tsid, onid, provider, sdtName));
  const bool inserting = !eitSections.empty() || !sdtSections.empty();
  std::vector<uint64_t> at;
  if (inserting) {
    // With 10000 packets and the defaults the groups go to 5000, 6000, 7000 and 8000. Positions
    // past the end are left out.
    uint64_t first = (uint64_t)(packets * (eitAt / 100.0));
    for (long g = 0; g < eitCount; g++) {
      uint64_t pos = first + (uint64_t)g * eitInterval;
      if (pos < packets) at.push_back(pos);
    }
  }

  FILE *out = fopen(outPath.c_str(), "wb");
  if (!out) Fail("cannot create " + outPath);
  fseeko(in, 0, SEEK_SET);
  std::vector<uint8_t> u(unit);
  uint64_t index = 0, videoIndex = 0, written = 0, scrambled = 0, pcrsDropped = 0, dropped = 0;
  size_t nextAt = 0;
  // A fixed start value makes garbled output the same on each run. It must not be 0, as the shifts
  // and XORs below would then give nothing but zeros.
  uint32_t noise = 0x9E3779B9;
  while (fread(u.data(), 1, unit, in) == (size_t)unit) {
    uint8_t *p = u.data() + prefix;
    // Done before the packet itself is looked at, so a group still goes in when that packet is one
    // of those left out.
    if (nextAt < at.size() && index == at[nextAt]) {
      std::vector<Bytes> pk;
      for (const Bytes &s : sdtSections) Packetize(s, PID_SDT, &ccSdt, &pk);
      for (const Bytes &s : eitSections) Packetize(s, PID_EIT, &ccEit, &pk);
      for (const Bytes &q : pk) {
        if (prefix) fwrite(u.data(), 1, prefix, out);  // arrival time of the packet it precedes
        fwrite(q.data(), 1, q.size(), out);
        written++;
      }
      nextAt++;
    }
    index++;
    // A unit out of sync is copied unchanged, but it still counts in index and so in the insertion
    // points.
    if (p[0] == TS_SYNC) {
      uint16_t pid = Pid(p);
      // The recording's own packets on these PIDs go from the whole file, not just near the
      // groups; otherwise two sets of tables and counters would mix. A PID for which nothing is
      // inserted keeps its packets.
      if ((pid == PID_EIT && !eitSections.empty()) || (pid == PID_SDT && !sdtSections.empty())) {
        dropped++;
        continue;
      }
      if (dropPcr && DropPcr(p)) pcrsDropped++;
      if ((int)pid == info.videoPid) {
        bool hit = false;
        // Subtracting after the first test avoids first + count, which could overflow for large
        // values.
        for (const Range &r : scramble) hit = hit || (videoIndex >= r.first && videoIndex - r.first < r.count);
        if (hit) {
          // Changes just the two scrambling bits; without --garble the payload stays readable.
          p[3] = (uint8_t)((p[3] & 0x3F) | 0x80);  // even key
          int pay = PayloadOffset(p);
          if (garble && pay >= 0)
            for (int k = pay; k < TS_SIZE; k++) {
              noise ^= noise << 13;
              noise ^= noise >> 17;
              noise ^= noise << 5;
              p[k] = (uint8_t)noise;
            }
          scrambled++;
        }
        // Counts each packet on the video PID, hit or not, so FIRST refers to positions in the
        // input.
        videoIndex++;
      }
    }
    fwrite(u.data(), 1, unit, out);
    written++;
  }
  fclose(in);
  // fclose writes out the last buffered bytes, and its result tells whether that worked.
  if (fclose(out) != 0) Fail("cannot write " + outPath);

  printf("unit=%d packets_in=%llu packets_out=%llu service_id=0x%04x tsid=0x%04x onid=0x%04x\n",
         unit, (unsigned long long)index, (unsigned long long)written, sid, tsid, onid);
  printf("eit_sections=%zu sdt_sections=%zu groups=%zu", eitSections.size(), sdtSections.size(),
         at.size());
  for (uint64_t a : at) printf(" %llu", (unsigned long long)a);
  printf("\nvideo_pid=0x%04x scrambled=%llu pcrs_removed=%llu replaced=%llu\n",
         info.videoPid >= 0 ? info.videoPid : 0, (unsigned long long)scrambled,
         (unsigned long long)pcrsDropped, (unsigned long long)dropped);
  return 0;
}
