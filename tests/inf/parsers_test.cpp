// The PMT and EIT readers of the reconstruction on synthetic sections: the
// fields they fill, the event texts converted to UTF-8 and fitted into the
// header, and hostile sections whose length fields lie. Every parser gets a
// buffer of exactly the given length (so a sanitizer sees any overread) and a
// header image with guard bytes on both sides.
#include <gtest/gtest.h>
#include <iconv.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/recheader/recheader.h"
#include "nav/InfRebuild.h"
#include "tests/inf/inftest.h"

using inftest::Le16;
using inftest::Le32;
using tsw::Bytes;

namespace {

// Builds PMT and EIT sections, runs AnalyzePMT or AnalyseEIT on them and compares the bytes left
// in a header image with expected values. Case tables hold the input and the wanted fields, and a
// loop per table gives every case a new Image, so nothing carries over between cases. The hostile
// tables start from a valid section, patch length bytes, cut the end if asked and then copy the
// rest into a tight buffer. The log tests instead read the text the parser wrote under the
// fixture's box root.
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

// A header image in the middle of guard bytes, preset like the reconstruction
// does for the service type (radio until a video stream is met).
struct Image {
  // The block is filled with the guard value first; the constructor then clears just the middle,
  // which leaves 64 known bytes before and after the image.
  std::vector<uint8_t> mem = std::vector<uint8_t>(INF_SIZE + 2 * kGuard, kGuardByte);
  uint8_t *img() { return mem.data() + kGuard; }
  // The PID goes in low byte first, as Le16 reads it. It is input for the parser too: a PID below
  // 0x20 means the section comes without a pointer field, and the default 0x0100 means it has one.
  Image(uint16_t pmtPid = 0x0100) {
    memset(img(), 0, INF_SIZE);
    img()[INF_SERVICETYPE] = 1;
    img()[INF_PMTPID] = (uint8_t)pmtPid;
    img()[INF_PMTPID + 1] = (uint8_t)(pmtPid >> 8);
  }
  bool GuardsIntact() const {
    // One index walks both guards, the second starting right behind the image at kGuard +
    // INF_SIZE.
    for (size_t i = 0; i < kGuard; i++)
      if (mem[i] != kGuardByte || mem[kGuard + INF_SIZE + i] != kGuardByte) return false;
    return true;
  }
  bool EventFieldsZero() {
    // Checks the bytes from the duration minutes up to, but not including, the extension block, so
    // a partly stored event is noticed as well as a complete one.
    for (size_t o = INF_EVENTDURATIONMIN; o < INF_EXTBLOCK; o++)
      if (img()[o] != 0) return false;
    return true;
  }
};

// Text in a character table through iconv (independent of the converter under test).
Bytes Encode(const std::string &utf8, const char *charset, const Bytes &selector = {}) {
  Bytes out = selector;
  iconv_t cd = iconv_open(charset, "UTF-8");
  EXPECT_NE(cd, (iconv_t)-1) << charset;
  // EXPECT_NE does not end the function, so without this return the invalid handle would reach
  // iconv.
  if (cd == (iconv_t)-1) return out;
  std::string in = utf8;
  // Four output bytes for each input byte, plus 8, leave ample room for the single-byte tables and
  // UTF-8 used here, so iconv does not stop for lack of space.
  std::vector<char> buf(in.size() * 4 + 8);
  char *ip = &in[0], *op = buf.data();
  size_t il = in.size(), ol = buf.size();
  EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), (size_t)-1) << utf8;
  iconv_close(cd);
  // iconv moved op past the last byte it wrote, so the range up to op is the converted text
  // without the unused rest of the buffer.
  out.insert(out.end(), buf.data(), op);
  return out;
}

std::string Repeat(const std::string &s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

// The PMT unit as the assembler publishes it for a PID from 0x20 on.
Bytes PmtUnit(const Bytes &section) {
  // The extra leading byte is the pointer field; its value 0 says the section starts at the very
  // next byte. It also shifts section offsets by one, which the hostile PMT patches take into
  // account.
  Bytes u(section.size() + 1, 0x00);
  std::copy(section.begin(), section.end(), u.begin() + 1);
  return u;
}

class ParsersTest : public inftest::InfTest {};

// ---------------------------------------------------------------- PMT
struct PmtCase {
  // The order of the streams matters, because the first video and the first audio stream are the
  // ones stored. A wanted PID and type of 0 mean that no such stream was accepted and the image
  // kept its zeros.
  const char *name;
  std::vector<tsw::PmtStream> streams;
  Bytes programInfo;
  uint16_t wantVideoPid;
  uint8_t wantVideoType;
  uint16_t wantAudioPid;
  uint8_t wantAudioType;
  uint8_t wantServiceType;
};

// In the private stream case, type 0x06 on PID 0x0502 comes before type 0x03 on 0x0501, so 0x0502
// is expected as audio. Where no video stream is accepted, the service type stays at the preset 1;
// a video stream turns it to 0.
const PmtCase kPmtCases[] = {
    {"MPEG-2 TV", {{0x02, 0x0200, {}}, {0x03, 0x0201, {0x0A, 0x04, 'd', 'e', 'u', 0x00}}}, {},
     0x0200, 0x02, 0x0201, 0x03, 0},
    {"H.264 TV with AC-3 (0x81)", {{0x1B, 0x1FF, {}}, {0x81, 0x1FE, {}}}, {}, 0x1FF, 0x1B, 0x1FE, 0x81, 0},
    {"radio keeps service type 1", {{0x04, 0x0300, {}}}, {}, 0, 0, 0x0300, 0x04, 1},
    {"two video streams: the first is kept", {{0x1B, 0x0400, {}}, {0x02, 0x0410, {}}, {0x11, 0x0401, {}}},
     {}, 0x0400, 0x1B, 0x0401, 0x11, 0},
    {"private stream 0x06 before the real audio",
     {{0x02, 0x0500, {}}, {0x06, 0x0502, {0x56, 0x05, 'd', 'e', 'u', 0x09, 0x00}}, {0x03, 0x0501, {}}},
     {}, 0x0500, 0x02, 0x0502, 0x06, 0},
    {"only ignored stream types", {{0x05, 0x0600, {}}, {0x0B, 0x0601, {}}}, {}, 0, 0, 0, 0, 1},
    {"program descriptors are skipped", {{0x10, 0x0700, {}}, {0x0F, 0x0701, {}}},
     {0x09, 0x04, 0x0B, 0x00, 0xE1, 0x00, 0x05, 0x04, 'H', 'D', 'M', 'V'}, 0x0700, 0x10, 0x0701, 0x0F, 0},
};

TEST_F(ParsersTest, PmtFieldsComeFromTheSection) {
  for (const PmtCase &c : kPmtCases) {
    SCOPED_TRACE(c.name);
    // Service ID 0x2E41 and PCR PID 0x01F0 differ from the stream PIDs in the table, so a value
    // read from the wrong place shows up. Both also have two different bytes, which reveals a
    // swapped byte order.
    Bytes unit = PmtUnit(tsw::BuildPmt(0x2E41, 0x01F0, c.streams, c.programInfo));
    Image im;
    AnalyzePMT(unit.data(), (int32_t)unit.size(), im.img());
    EXPECT_EQ(Le16(im.img() + INF_SERVICEID), 0x2E41);
    EXPECT_EQ(Le16(im.img() + INF_PCRPID), 0x01F0);
    EXPECT_EQ(Le16(im.img() + INF_VIDEOPID), c.wantVideoPid);
    EXPECT_EQ(im.img()[INF_VIDEOSTREAMTYPE], c.wantVideoType);
    EXPECT_EQ(Le16(im.img() + INF_AUDIOPID), c.wantAudioPid);
    EXPECT_EQ(im.img()[INF_AUDIOSTREAMTYPE], c.wantAudioType);
    EXPECT_EQ(im.img()[INF_SERVICETYPE], c.wantServiceType);
    EXPECT_TRUE(im.GuardsIntact());
  }
}

TEST_F(ParsersTest, PmtLogLineNamesTheStoredStreams) {
  Bytes unit = PmtUnit(tsw::BuildPmt(0x0010, 0x0400, {{0x1B, 0x0400, {}}, {0x02, 0x0410, {}}}));
  Image im(0x0ABC);
  AnalyzePMT(unit.data(), (int32_t)unit.size(), im.img());
  // The second VideoStream entry repeats 1b and 0400 although the second stream is type 0x02 on
  // PID 0x0410: the line prints what the header holds after each stream, and the first video
  // stream is kept.
  std::string want = "  ...PMTPID=0x0abc, ServiceID=0x0010, PCRPID=0x0400, VideoStream=1b, VideoPID=0400"
                     ", VideoStream=1b, VideoPID=0400\r\n";
  std::string log = Log();
  ASSERT_GE(log.size(), want.size());
  // Comparing the end of the log leaves out whatever precedes the message, such as the stamp. The
  // size check before it keeps the subtraction from wrapping around.
  EXPECT_EQ(log.substr(log.size() - want.size()), want);
}

// A PMT on a table PID arrives without its pointer field.
TEST_F(ParsersTest, PmtOnTablePidHasNoPointerField) {
  Bytes section = tsw::BuildPmt(0x0077, 0x0100, {{0x02, 0x0100, {}}});
  // PID 0x0010 lies below 0x20, so the raw section is passed without PmtUnit. Reading a pointer
  // field here would shift the fields by at least one byte.
  Image im(0x0010);
  AnalyzePMT(section.data(), (int32_t)section.size(), im.img());
  EXPECT_EQ(Le16(im.img() + INF_SERVICEID), 0x0077);
  EXPECT_EQ(Le16(im.img() + INF_VIDEOPID), 0x0100);
}

TEST_F(ParsersTest, PmtWithHundredStreams) {
  std::vector<tsw::PmtStream> streams;
  // Even entries are video and odd ones audio, on PIDs 0x1000 to 0x1063. The first pair, 0x1000
  // and 0x1001, must survive the 98 entries that follow.
  for (int i = 0; i < 100; i++) streams.push_back({(uint8_t)(i % 2 ? 0x03 : 0x02), (uint16_t)(0x1000 + i), {}});
  Bytes unit = PmtUnit(tsw::BuildPmt(0x0101, 0x1000, streams));
  Image im;
  AnalyzePMT(unit.data(), (int32_t)unit.size(), im.img());
  EXPECT_EQ(Le16(im.img() + INF_VIDEOPID), 0x1000);
  EXPECT_EQ(Le16(im.img() + INF_AUDIOPID), 0x1001);
  EXPECT_TRUE(im.GuardsIntact());
  // The log line stops at its buffer: the whole line with stamp stays short.
  std::string log = Log();
  size_t start = log.rfind("  ...PMTPID");
  ASSERT_NE(start, std::string::npos);
  size_t end = log.find("\r\n", start);
  ASSERT_NE(end, std::string::npos);
  // The upper bound shows that the text was cut, and the lower bound that the cut came from a
  // filled buffer and not from an early stop after a few streams.
  EXPECT_LT(end - start, 512u);
  EXPECT_GT(end - start, 400u);  // it did fill up
}

// Each case corrupts a valid PMT; the parser must stay inside the unit and the image.
struct HostilePmt {
  // Patches are applied before the cut, so their offsets refer to the full unit. wantVideoPid
  // tells how far the parser may get before the bad length stops it.
  const char *name;
  size_t keep;                 // bytes of the unit kept (0: all)
  std::vector<std::pair<size_t, uint8_t>> patch;  // unit offset, value
  uint16_t wantVideoPid;
};

// 0xBF 0xFF makes section_length 4095, so the real data size has to be the limit. Keeping 16 bytes
// leaves the first entry's type and PID at 13 to 15 but not its ES_info_length, so no video is
// stored. When that length is present but too large, type and PID still count and 0x0200 is
// expected.
const HostilePmt kHostilePmts[] = {
    // unit offsets: 0 pointer, 1 table id, 2-3 section_length, 11-12 program_info_length,
    // 13 first stream type, 16-17 its ES_info_length
    {"section length above the data", 0, {{2, 0xBF}, {3, 0xFF}}, 0x0200},
    {"section length above the data, unit cut inside a stream entry", 16, {{2, 0xBF}, {3, 0xFF}}, 0},
    {"program info length past the section", 0, {{11, 0xFF}, {12, 0xFF}}, 0},
    {"ES info length past the section", 0, {{16, 0xFF}, {17, 0xFF}}, 0x0200},
    {"pointer field past the unit", 0, {{0, 0xFF}}, 0},
    {"unit shorter than the PMT header", 9, {}, 0},
    {"not a PMT", 0, {{1, 0x4E}}, 0},
};

TEST_F(ParsersTest, HostilePmtStaysInside) {
  for (const HostilePmt &c : kHostilePmts) {
    SCOPED_TRACE(c.name);
    Bytes unit = PmtUnit(tsw::BuildPmt(0x0101, 0x0200, {{0x02, 0x0200, {}}, {0x03, 0x0201, {}}}));
    for (auto &p : c.patch) unit[p.first] = p.second;
    if (c.keep) unit.resize(c.keep);
    // Shrinking a vector keeps its old capacity, so a read past the cut in unit would still land
    // in allocated memory. A new vector built from the remaining bytes makes such a read visible
    // to a sanitizer.
    std::vector<uint8_t> exact(unit.begin(), unit.end());  // exactly sized heap block
    Image im;
    AnalyzePMT(exact.data(), (int32_t)exact.size(), im.img());
    EXPECT_EQ(Le16(im.img() + INF_VIDEOPID), c.wantVideoPid);
    EXPECT_TRUE(im.GuardsIntact());
  }
}

// ---------------------------------------------------------------- EIT
constexpr uint16_t kSid = 0x6F1A;
// The upper 16 bits of a TF time are the Modified Julian Date, here 61396, which is the form the
// EIT event takes.
const int kMjd = (int)(inftest::Tf(2026, 12, 22, 0, 0) >> 16);

// The start has 40 seconds and the duration 10, while the expected header times hold whole
// minutes. From 20:15:40, a duration of 1:30:10 ends at 21:45:50, so 21:45 is expected and the
// seconds cause no carry.
tsw::EitEvent Event(uint16_t id, uint8_t running, const Bytes &descriptors, int hour = 20,
                    int minute = 15, int durHour = 1, int durMinute = 30) {
  tsw::EitEvent e;
  e.eventId = id;
  e.mjd = kMjd;
  e.hour = hour;
  e.minute = minute;
  e.second = 40;
  e.durHour = durHour;
  e.durMinute = durMinute;
  e.durSecond = 10;
  e.runningStatus = running;
  e.descriptors = descriptors;
  return e;
}

// This overload takes bytes that are already encoded, including a table selector; the one below
// takes plain strings.
Bytes Sed(const Bytes &name, const Bytes &text) { return tsw::ShortEventDescriptor("deu", name, text); }
Bytes Sed(const std::string &name, const std::string &text) {
  return tsw::ShortEventDescriptor("deu", name, text);
}

// An event is stored when its running status is 4 and it has a short event descriptor; position in
// the section does not decide. The 23:50 event lasting 25 minutes also checks that the end moves
// to the next day at 00:15.
TEST_F(ParsersTest, RunningEventFillsTheEventFields) {
  struct Case {
    const char *name;
    std::vector<tsw::EitEvent> events;
    uint16_t wantId;
    uint32_t wantStart, wantEnd;
    uint8_t wantDurHour, wantDurMin;
    const char *wantName, *wantText;
  } cases[] = {
      {"single running event", {Event(0x1234, 4, Sed("Tagesschau", "Nachrichten"))}, 0x1234,
       inftest::Tf(2026, 12, 22, 20, 15), inftest::Tf(2026, 12, 22, 21, 45), 1, 30, "Tagesschau",
       "Nachrichten"},
      {"following event first", {Event(0x0002, 1, Sed("Later", "b")), Event(0x0001, 4, Sed("Now", "a"))},
       0x0001, inftest::Tf(2026, 12, 22, 20, 15), inftest::Tf(2026, 12, 22, 21, 45), 1, 30, "Now", "a"},
      {"running event without short event descriptor is passed over",
       {Event(0x0003, 4, {0x54, 0x02, 0x10, 0x00}), Event(0x0004, 4, Sed("Second", "x"), 23, 50, 0, 25)},
       0x0004, inftest::Tf(2026, 12, 22, 23, 50), inftest::Tf(2026, 12, 23, 0, 15), 0, 25, "Second", "x"},
      {"short event descriptor after another descriptor",
       {Event(0x0005, 4, [] {
          // A descriptor with tag 0x55 and 4 payload bytes comes first. The parser has to step
          // over 6 bytes, tag and length included, to reach the short event descriptor.
          Bytes d = {0x55, 0x04, 'D', 'E', 'U', 0x0C};
          Bytes s = Sed("Film", "Drama");
          d.insert(d.end(), s.begin(), s.end());
          return d;
        }())},
       0x0005, inftest::Tf(2026, 12, 22, 20, 15), inftest::Tf(2026, 12, 22, 21, 45), 1, 30, "Film", "Drama"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes s = tsw::BuildEit(kSid, 1, 1, c.events);
    Image im;
    ASSERT_EQ(AnalyseEIT(s.data(), (int32_t)s.size(), kSid, im.img()), 1);
    // The ID has 16 bits but is read as 32, so the two upper bytes of the field must be zero as
    // well.
    EXPECT_EQ(Le32(im.img() + INF_EVENTID), c.wantId);
    EXPECT_EQ(Le32(im.img() + INF_EVENTSTARTTIME), c.wantStart);
    EXPECT_EQ(Le32(im.img() + INF_EVENTENDTIME), c.wantEnd);
    EXPECT_EQ(im.img()[INF_EVENTDURATIONHOUR], c.wantDurHour);
    EXPECT_EQ(im.img()[INF_EVENTDURATIONMIN], c.wantDurMin);
    EXPECT_EQ(im.img()[INF_EVENTNAMELENGTH], strlen(c.wantName));
    // Name and description are stored back to back with no separator, and the first zero byte ends
    // both. Tagesschau has length 10, so Nachrichten begins at byte 10 of the field.
    std::string text((const char *)im.img() + INF_EVENTTEXT);
    EXPECT_EQ(text, std::string(c.wantName) + c.wantText);
    EXPECT_TRUE(im.GuardsIntact());
  }
}

TEST_F(ParsersTest, NoRunningEventLeavesTheImage) {
  struct Case {
    const char *name;
    Bytes section;
    // The service ID the parser is asked for. It differs from the one in the section in the other
    // service case, where kSid + 1 is requested.
    uint16_t sid;
  } cases[] = {
      {"only event not running", tsw::BuildEit(kSid, 1, 1, {Event(7, 1, Sed("Soon", "x"))}), kSid},
      {"running status 'pausing'", tsw::BuildEit(kSid, 1, 1, {Event(7, 3, Sed("Pause", "x"))}), kSid},
      {"other service", tsw::BuildEit(kSid, 1, 1, {Event(7, 4, Sed("Other", "x"))}), (uint16_t)(kSid + 1)},
      {"other table (EIT p/f of another stream)",
       tsw::BuildEit(kSid, 1, 1, {Event(7, 4, Sed("Other", "x"))}, 0x4F), kSid},
      {"no events", tsw::BuildEit(kSid, 1, 1, {}), kSid},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Image im;
    // A return of 0 means that no event was taken, and the event fields must then still be zero.
    EXPECT_EQ(AnalyseEIT(c.section.data(), (int32_t)c.section.size(), c.sid, im.img()), 0);
    EXPECT_TRUE(im.EventFieldsZero());
    EXPECT_TRUE(im.GuardsIntact());
  }
}

// Names and descriptions in the broadcast's character tables end up in UTF-8,
// the name's length counted in UTF-8 bytes, both within the event text field.
struct TextCase {
  // The selector bytes go in front of the encoded text and name its character table. An empty
  // selector makes the parser use its default table.
  const char *name;
  std::string nameUtf8, textUtf8;
  const char *nameCharset;
  Bytes nameSelector;
  const char *textCharset;
  Bytes textSelector;
};

// Sizes grow in the conversion, which is what forces the cuts. Thirty Ж take 30 bytes in
// ISO-8859-5 but 60 in UTF-8, and the 200-byte description becomes 350. The 240 letters Я become
// 480 bytes; at two bytes each, the longest whole prefix within 255 is 127 letters, or 254 bytes.
const TextCase kTextCases[] = {
    {"8859-9 without selector (the receiver's default) and 8859-2 by selector", "Şehir Işıkları",
     "Příběh žluťoučkého koně", "ISO-8859-9", {}, "ISO-8859-2", {0x10, 0x00, 0x02}},
    {"UTF-8 selector and 8859-5 selector", "Tagesschau – 20 Uhr", "Новости дня", "UTF-8", {0x15},
     "ISO-8859-5", {0x01}},
    {"description cut at a two-byte character", Repeat("Ж", 30), Repeat("Дом ", 50), "ISO-8859-5",
     {0x01}, "ISO-8859-5", {0x01}},
    {"description cut at a three-byte character", Repeat("€", 10) + "!", Repeat("€", 90), "ISO-8859-15",
     {0x0B}, "ISO-8859-15", {0x0B}},
    {"name alone too long: cut to 255 bytes at a character", Repeat("Я", 240), "", "ISO-8859-5",
     {0x01}, "ISO-8859-5", {0x01}},
};

TEST_F(ParsersTest, EventTextsAreUtf8AndFitTheField) {
  for (const TextCase &c : kTextCases) {
    SCOPED_TRACE(c.name);
    Bytes name = Encode(c.nameUtf8, c.nameCharset, c.nameSelector);
    Bytes text = Encode(c.textUtf8, c.textCharset, c.textSelector);
    Bytes s = tsw::BuildEit(kSid, 1, 1, {Event(9, 4, Sed(name, text))});
    Image im;
    ASSERT_EQ(AnalyseEIT(s.data(), (int32_t)s.size(), kSid, im.img()), 1);
    EXPECT_TRUE(im.GuardsIntact());

    size_t n = im.img()[INF_EVENTNAMELENGTH];
    std::string field((const char *)im.img() + INF_EVENTTEXT, INF_EVENTTEXT_SIZE);
    // A completely filled field has no zero byte; find then returns npos and substr keeps the
    // whole field.
    field = field.substr(0, field.find('\0'));
    // Stops the test before substr(n), which throws when the stored name length lies beyond the
    // end of the text.
    ASSERT_GE(field.size(), n);
    std::string gotName = field.substr(0, n), gotText = field.substr(n);
    // Whole texts where they fit; otherwise the longest prefix of whole characters.
    auto checkPrefix = [](const std::string &got, const std::string &want, size_t room) {
      if (want.size() <= room) {
        EXPECT_EQ(got, want);
        return;
      }
      EXPECT_EQ(want.compare(0, got.size(), got), 0) << "not a prefix";
      EXPECT_LE(got.size(), room);
      // A UTF-8 character has at most four bytes, so a cut at a character boundary wastes at most
      // three. A larger gap means that a character which would have fitted was dropped.
      EXPECT_GT(got.size() + 4, room);
      // Bytes of the form 10xxxxxx continue a character. The first byte left out must not be one,
      // or the cut split a character.
      EXPECT_NE((uint8_t)want[got.size()] & 0xC0, 0x80) << "cut inside a character";
    };
    checkPrefix(gotName, c.nameUtf8, 255);
    // The description gets what the name leaves of the field: after a 60-byte name, the room is
    // INF_EVENTTEXT_SIZE minus 60.
    checkPrefix(gotText, c.textUtf8, INF_EVENTTEXT_SIZE - n);

    // The header decoder splits the text where the length says.
    RecHeaderInfo info;
    memset(&info, 0, sizeof info);
    // The image was zeroed and has no signature, so TFrc is put in before the header goes to the
    // decoder.
    memcpy(im.img() + INF_HEADERMAGIC, "TFrc", 4);
    ASSERT_EQ(HDD_DecodeRECHeader(im.img(), &info, 5), 1);
    EXPECT_EQ(std::string(info.EventName), gotName);
    EXPECT_EQ(std::string(info.EventDescription), gotText);
  }
}

// Each case corrupts one length field of a valid section with a running event.
// offsets: 1-2 section_length, 24-25 descriptors_loop_length, 27 descriptor
// length, 31 event_name_length
struct HostileEit {
  // want is the return value of AnalyseEIT: 1 for a stored event, 0 for none. The patch offsets
  // count from the table id, as an EIT section is passed without a pointer field.
  const char *name;
  size_t keep;  // bytes kept (0: all)
  std::vector<std::pair<size_t, uint8_t>> patch;
  int want;
  const char *wantName;  // when filled: the name stored
};

// The descriptor starts at 26 and its 14 payload bytes end at 41, so keeping 36 bytes cuts it
// right after the name and no event is stored. 0x8F in byte 24 sets the loop length to 4095 with
// the next byte, yet its top three bits still give running status 4. An oversized loop is limited
// to the section, while an oversized descriptor is rejected.
const HostileEit kHostileEits[] = {
    {"section length above the data", 0, {{1, 0xFF}, {2, 0xFF}}, 1, "Name"},
    {"section length above the data, data ends inside the descriptor", 36, {{1, 0xFF}, {2, 0xFF}}, 0, ""},
    {"section length below the header", 0, {{1, 0xF0}, {2, 0x05}}, 0, ""},
    {"section length zero", 0, {{1, 0xF0}, {2, 0x00}}, 0, ""},
    {"descriptor loop past the section", 0, {{24, 0x8F}, {25, 0xFF}}, 1, "Name"},
    {"descriptor length past the section", 0, {{27, 0xFF}}, 0, ""},
    {"event name length 255", 0, {{31, 0xFF}}, 1, "Name"},
    {"section shorter than its header", 10, {}, 0, ""},
};

TEST_F(ParsersTest, HostileEitStaysInside) {
  for (const HostileEit &c : kHostileEits) {
    SCOPED_TRACE(c.name);
    Bytes s = tsw::BuildEit(kSid, 1, 1, {Event(1, 4, Sed("Name", "TText"))});
    // These two checks tie the fixed patch offsets to the section layout: if the builder moved the
    // descriptor, the patches would hit other bytes and the cases would lose their meaning.
    ASSERT_EQ(s[26], 0x4D);
    ASSERT_EQ(s[31], 4);
    for (auto &p : c.patch) s[p.first] = p.second;
    if (c.keep) s.resize(c.keep);
    std::vector<uint8_t> exact(s.begin(), s.end());
    Image im;
    EXPECT_EQ(AnalyseEIT(exact.data(), (int32_t)exact.size(), kSid, im.img()), c.want);
    EXPECT_TRUE(im.GuardsIntact());
    if (c.want) {
      // The stored name is at most what the descriptor holds.
      std::string name((const char *)im.img() + INF_EVENTTEXT, im.img()[INF_EVENTNAMELENGTH]);
      // With event_name_length 255, the stored name may run on into the description bytes, so just
      // the first four characters are compared.
      EXPECT_EQ(name.substr(0, 4), std::string(c.wantName).substr(0, 4));
      // Byte 27 is the descriptor length, 14 in the cases that store an event, and a name can
      // never be longer than the descriptor around it.
      EXPECT_LE(name.size(), (size_t)exact[27]);
    } else {
      EXPECT_TRUE(im.EventFieldsZero());
    }
  }
}

TEST_F(ParsersTest, EventNameOf255Bytes) {
  // The longest name a descriptor can carry with an empty description.
  std::string name(250, 'n');
  // The 8-bit descriptor length allows 255 bytes. Three for the language and one each for the name
  // and text lengths leave 250 for the name.
  Bytes s = tsw::BuildEit(kSid, 1, 1, {Event(1, 4, Sed(name, ""))});
  Image im;
  ASSERT_EQ(AnalyseEIT(s.data(), (int32_t)s.size(), kSid, im.img()), 1);
  EXPECT_EQ(im.img()[INF_EVENTNAMELENGTH], 250);
  // Reading up to the first zero byte must give exactly the name, which shows that the empty
  // description added nothing and the text is terminated.
  EXPECT_EQ(std::string((const char *)im.img() + INF_EVENTTEXT), name);
  EXPECT_TRUE(im.GuardsIntact());
}

}  // namespace
