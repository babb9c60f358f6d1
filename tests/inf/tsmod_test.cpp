// The stream modifier on synthetic recordings: the EIT and SDT sections it
// inserts (read back packet by packet, CRC checked with the test writer's own
// CRC), the scrambled stretches of video packets, PCR removal, and 192-byte
// units keeping their arrival stamps.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/inf/inftest.h"

using tsw::Bytes;

namespace {

// Holds a recording in memory as units of 188 or 192 bytes. The prefix length is unit minus 188,
// so Ts() skips nothing in the first form and 4 bytes in the second, and the packet offsets used
// in the tests hold for both.
struct Packets {
  int unit = 188;
  std::vector<Bytes> units;  // whole units (prefix included)
  const uint8_t *Ts(size_t i) const { return units[i].data() + (unit - 188); }
  // Joins the low five bits of byte 1 with byte 2 and leaves out the flag bits above them: 0x42
  // 0x00 gives 0x0200.
  static uint16_t Pid(const uint8_t *p) { return (uint16_t)(((p[1] & 0x1F) << 8) | p[2]); }
};

Packets Read(const std::string &path, int unit) {
  Packets r;
  r.unit = unit;
  std::ifstream f(path, std::ios::binary);
  // One buffer is filled again and again and copied per unit. The loop ends at the first short
  // read, so a trailing partial unit is not counted.
  Bytes u(unit);
  while (f.read((char *)u.data(), unit)) r.units.push_back(u);
  return r;
}

// The sections that start in packets of pid (each within its packet here).
std::vector<Bytes> Sections(const Packets &ps, uint16_t pid, std::vector<size_t> *where = nullptr) {
  std::vector<Bytes> out;
  for (size_t i = 0; i < ps.units.size(); i++) {
    const uint8_t *p = ps.Ts(i);
    if (p[0] != 0x47 || Packets::Pid(p) != pid || !(p[1] & 0x40)) continue;
    // Byte 4 is taken as the pointer field, so packets looked at here must carry no adaptation
    // field. With pointer 0 the section begins at byte 5.
    size_t at = 5 + p[4];
    // The 12-bit length counts the bytes after itself, hence the 3 added: a stored 0x0F means 18
    // bytes in all, CRC included.
    size_t len = 3 + (((p[at + 1] & 0x0F) << 8) | p[at + 2]);
    // A section that runs past its packet is dropped, not joined, so a test sees it as a missing
    // section.
    if (at + len > 188) continue;
    out.push_back(Bytes(p + at, p + at + len));
    // Grows in step with the result: where[n] is the unit index of section n.
    if (where) where->push_back(i);
  }
  return out;
}

// Builds the expected text with the system's iconv. The call moves op past the bytes it wrote,
// which marks the end of the result; an unknown charset gives an empty one.
Bytes Iconv(const std::string &utf8, const char *to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == (iconv_t)-1) return {};
  std::string in = utf8;
  std::vector<char> buf(in.size() * 4 + 8);
  char *ip = &in[0], *op = buf.data();
  size_t il = in.size(), ol = buf.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  return Bytes(buf.data(), op);
}

Bytes Cat(const Bytes &a, const Bytes &b) {
  Bytes r = a;
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

class TsmodTest : public inftest::InfTest {
 protected:
  // spec is a copy, so unit size and picture count can be overwritten here. The path is the same
  // on every call: a new input replaces the former one.
  std::string Input(int unit, tsw::StreamSpec spec = tsw::StreamSpec()) {
    spec.unitSize = unit;
    spec.pictures = 400;
    tsw::Writer w(unit);
    tsw::WriteSimpleStream(w, spec);
    std::string path = box.Host("/mnt/hd/in.ts");
    EXPECT_TRUE(w.Save(path));
    return path;
  }
  std::string Run(const std::string &in, const std::vector<std::string> &args) {
    bool ok;
    std::string out = box.Host("/mnt/hd/out.ts");
    // A failed run is recorded but does not end the test, which goes on to read out.ts. The report
    // is kept for tests that check the counts in it.
    report = inftest::RunTsmod(in, out, args, &ok);
    EXPECT_TRUE(ok) << "tsmod failed";
    return out;
  }
  std::string report;
};

TEST_F(TsmodTest, InsertsEitSectionsAsGiven) {
  struct Case {
    const char *name;
    int unit;
    const char *charset;
    std::string eventName, eventText;
    Bytes selector;
    const char *iconvName;
    // Text because it goes onto the command line; the test turns the digit back into a number.
    const char *running;
  } cases[] = {
      {"8859-9 without selector", 188, "plain-8859-9", "Şehir", "Gece", {}, "ISO-8859-9", "4"},
      {"8859-5 one-byte selector, 192-byte units", 192, "8859-5", "Фильм", "Новости", {0x01},
       "ISO-8859-5", "1"},
      {"8859-2 three-byte selector", 188, "8859-2/3", "Příběh", "koně", {0x10, 0x00, 0x02},
       "ISO-8859-2", "4"},
      {"UTF-8 selector", 188, "utf8", "Tagesschau – 20 Uhr", "€", {0x15}, "UTF-8", "2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tsw::StreamSpec spec;
    // This id is not among the arguments of tsmod, so finding it in the section shows that it was
    // taken from the recording.
    spec.serviceId = 0x0ABC;
    std::string in = Input(c.unit, spec);
    Packets before = Read(in, c.unit);
    std::string out = Run(in, {"--event", "0x1357", "--start", "2026-03-29 01:59:58", "--duration",
                               "02:05:07", "--running", c.running, "--charset", c.charset, "--name",
                               c.eventName, "--text", c.eventText, "--lang", "deu", "--onid",
                               "0x0085", "--eit-at", "50", "--eit-count", "3", "--eit-interval",
                               "100"});
    Packets after = Read(out, c.unit);
    EXPECT_EQ(after.units.size(), before.units.size() + 3);

    std::vector<size_t> where;
    std::vector<Bytes> eit = Sections(after, 0x0012, &where);
    // The checks below index both vectors, so a wrong count has to stop the test here. The
    // expected positions add g for the packets inserted earlier: 1000 input packets would give
    // 500, 601 and 702.
    ASSERT_EQ(eit.size(), 3u);
    // Groups at half the recording, then every 100 input packets.
    for (size_t g = 0; g < 3; g++) EXPECT_EQ(where[g], before.units.size() / 2 + g * 100 + g);
    for (const Bytes &s : eit) EXPECT_EQ(s, eit[0]);
    const Bytes &s = eit[0];
    // Run over a section together with its own four CRC bytes, the CRC comes out as 0 when they
    // match.
    EXPECT_EQ(tsw::Crc32Mpeg(s.data(), s.size()), 0u) << "CRC";
    EXPECT_EQ(s[0], 0x4E);
    EXPECT_EQ((s[3] << 8) | s[4], 0x0ABC);
    EXPECT_EQ((s[10] << 8) | s[11], 0x0085);
    EXPECT_EQ((s[14] << 8) | s[15], 0x1357);
    // The upper half of Tf() is the day number; 2026-03-29 is MJD 61128, stored as 0xEEC8.
    EXPECT_EQ((uint32_t)((s[16] << 8) | s[17]), inftest::Tf(2026, 3, 29, 0, 0) >> 16);
    // Start and duration hold two decimal digits per byte. The start appears as it was given, with
    // no shift between time zones.
    EXPECT_EQ(Bytes(s.begin() + 18, s.begin() + 24), (Bytes{0x01, 0x59, 0x58, 0x02, 0x05, 0x07}));
    EXPECT_EQ(s[24] >> 5, c.running[0] - '0');
    size_t loop = ((s[24] & 0x0F) << 8) | s[25];
    // 26 bytes come before the descriptors and 4 bytes of CRC after them, so the loop must fill
    // the section exactly.
    EXPECT_EQ(loop + 26 + 4, s.size());
    Bytes name = Cat(c.selector, Iconv(c.eventName, c.iconvName));
    Bytes text = Cat(c.selector, Iconv(c.eventText, c.iconvName));
    EXPECT_EQ(Bytes(s.begin() + 26, s.end() - 4), tsw::ShortEventDescriptor("deu", name, text));

    // The inserted units carry the arrival stamp of the unit they precede.
    if (c.unit == 192) {
      for (size_t i : where) EXPECT_EQ(Bytes(after.units[i].begin(), after.units[i].begin() + 4),
                                       Bytes(after.units[i + 1].begin(), after.units[i + 1].begin() + 4));
    }
  }
}

TEST_F(TsmodTest, InsertsSdtWithTheServiceName) {
  std::string in = Input(188);
  Run(in, {"--sdt", "Das Erste HD", "--provider", "ARD", "--tsid", "0x0401", "--onid", "0x0001"});
  Packets after = Read(box.Host("/mnt/hd/out.ts"), 188);
  std::vector<Bytes> sdt = Sections(after, 0x0011);
  // No count is given on the command line, so this pins the default number of insertions for this
  // input.
  ASSERT_EQ(sdt.size(), 4u);
  const Bytes &s = sdt[0];
  EXPECT_EQ(tsw::Crc32Mpeg(s.data(), s.size()), 0u);
  tsw::SdtService sv;
  sv.serviceId = 0x0101;  // the input's service
  sv.provider = "ARD";
  sv.name = "Das Erste HD";
  // In the built section, 11 header bytes and two bytes of service id come before the flag byte at
  // index 13.
  Bytes want = tsw::BuildSdt(0x0401, 0x0001, {sv});
  want[13] |= 0x01;  // EIT present/following flag
  // CRC differs with the flag; compare without it.
  EXPECT_EQ(Bytes(s.begin(), s.end() - 4), Bytes(want.begin(), want.end() - 4));
}

TEST_F(TsmodTest, ScramblesStretchesOfVideoPackets) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::pair<size_t, size_t>> ranges;  // first, count in video packets
    bool garble;
  } cases[] = {
      {"one stretch", {"--scramble", "10:5"}, {{10, 5}}, false},
      {"two stretches, payload garbled", {"--scramble", "0:3", "--scramble", "200:40", "--garble"},
       {{0, 3}, {200, 40}}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = Input(188);
    Packets before = Read(in, 188);
    Run(in, c.args);
    Packets after = Read(box.Host("/mnt/hd/out.ts"), 188);
    ASSERT_EQ(after.units.size(), before.units.size());
    size_t video = 0, scrambled = 0;
    for (size_t i = 0; i < after.units.size(); i++) {
      const uint8_t *a = after.Ts(i), *b = before.Ts(i);
      bool isVideo = Packets::Pid(b) == 0x0200;
      bool want = false;
      // video is still the zero-based index of this packet here because it is counted up
      // afterwards: 10:5 covers the indexes 10 to 14 of the video PID, wherever they lie in the
      // file.
      for (auto &r : c.ranges) want = want || (isVideo && video >= r.first && video < r.first + r.second);
      if (isVideo) video++;
      EXPECT_EQ(a[3] & 0xC0, want ? 0x80 : 0x00) << "packet " << i;
      // Adaptation control and continuity counter share the byte with the scrambling bits and must
      // survive.
      EXPECT_EQ(a[3] & 0x3F, b[3] & 0x3F);
      bool samePayload = std::equal(a + 4, a + 188, b + 4);
      EXPECT_EQ(samePayload, !(want && c.garble)) << "packet " << i;
      if (want) scrambled++;
    }
    size_t total = 0;
    for (auto &r : c.ranges) total += r.second;
    // Fails if a stretch reaches past the last video packet of the input, which the loop alone
    // would not notice.
    EXPECT_EQ(scrambled, total);
    EXPECT_NE(report.find("scrambled=" + std::to_string(total)), std::string::npos) << report;
  }
}

TEST_F(TsmodTest, DropsEveryPcr) {
  for (int unit : {188, 192}) {
    SCOPED_TRACE(unit);
    std::string in = Input(unit);
    uint32_t first, last;
    // Without a PCR in the input, the check after the run would pass for nothing.
    ASSERT_TRUE(inftest::PcrSpan(in, unit, &first, &last));
    std::string out = Run(in, {"--drop-pcr"});
    EXPECT_FALSE(inftest::PcrSpan(out, unit, &first, &last));
    Packets before = Read(in, unit), after = Read(out, unit);
    ASSERT_EQ(after.units.size(), before.units.size());
    // Packets without a PCR are untouched; the others keep their payload.
    for (size_t i = 0; i < after.units.size(); i++) {
      const uint8_t *a = after.Ts(i), *b = before.Ts(i);
      // The flags byte exists only if the adaptation field is present and its length is not 0, so
      // both are tested before b[5] is read.
      bool hadPcr = (b[3] & 0x20) && b[4] && (b[5] & 0x10);
      if (!hadPcr) {
        EXPECT_EQ(after.units[i], before.units[i]);
        continue;
      }
      // Packets without payload have nothing to compare. Otherwise the payload begins after the
      // length byte and the field: a length of 7 puts it at byte 12.
      if (b[3] & 0x10) {
        EXPECT_TRUE(std::equal(a + 5 + a[4], a + 188, b + 5 + b[4]));
      }
    }
  }
}

}  // namespace
