// The section offsets of the PSI header read the fields where our stream
// writer (tests/support/tswriter) puts them: PMT, SDT and EIT sections built
// with known values give those values back through the named offsets.
#include <gtest/gtest.h>

#include "lib/bytes/bytes.h"
#include "lib/psi/psi.h"
#include "tests/support/tswriter.h"

namespace {

// The section is walked as a parser would walk it: fixed header, program info, then one stream
// entry after the other, each found from the lengths read before it.
TEST(PsiSections, PmtFields) {
  // Six descriptor bytes for the first stream and none for the second, so both a filled and an
  // empty ES info loop are read.
  const tsw::Bytes language = {0x0A, 0x04, 'd', 'e', 'u', 0x00};
  tsw::Bytes s = tsw::BuildPmt(0x1234, 0x0101, {{0x1B, 0x0100, language}, {0x03, 0x1FFE, {}}},
                               {0x09, 0x01, 0xAA});
  // An assertion that ends the test here, because the fixed offsets below would index past the end
  // of a shorter section.
  ASSERT_GE(s.size(), (size_t)PMT_HEADER_SIZE);
  EXPECT_EQ(s[0], TID_PMT);
  EXPECT_EQ(PSI_SectionLength(s.data()), s.size() - PSI_SECTION_HEADER);
  EXPECT_EQ(GetBE16(&s[PMT_PROGRAM_NUMBER]), 0x1234);
  // A PID takes 13 bits of its 16-bit field; the mask drops the reserved bits above it.
  EXPECT_EQ(GetBE16(&s[PMT_PCR_PID]) & PSI_PID_MASK, 0x0101);
  int info = GetBE16(&s[PMT_PROGRAM_INFO_LENGTH]) & PSI_LENGTH_MASK;
  EXPECT_EQ(info, 3);
  // The stream entries fill what the fixed bytes and the program info leave.
  EXPECT_EQ((int)PSI_SectionLength(s.data()) - PMT_FIXED_BYTES - info,
            (PMT_ES_HEADER + 6) + PMT_ES_HEADER);
  // The first stream entry has no fixed offset: the 3 bytes of program info push it back.
  const byte *e = &s[PMT_HEADER_SIZE + info];
  EXPECT_EQ(e[PMT_ES_STREAM_TYPE], 0x1B);
  EXPECT_EQ(GetBE16(e + PMT_ES_PID) & PSI_PID_MASK, 0x0100);
  int esInfo = GetBE16(e + PMT_ES_INFO_LENGTH) & PSI_LENGTH_MASK;
  EXPECT_EQ(esInfo, 6);
  e += PMT_ES_HEADER + esInfo;
  EXPECT_EQ(e[PMT_ES_STREAM_TYPE], 0x03);
  EXPECT_EQ(GetBE16(e + PMT_ES_PID) & PSI_PID_MASK, 0x1FFE);
  EXPECT_EQ(GetBE16(e + PMT_ES_INFO_LENGTH) & PSI_LENGTH_MASK, 0);
}

// The two ids differ, so swapped offsets would show.
TEST(PsiSections, SdtFields) {
  tsw::Bytes s = tsw::BuildSdt(0x0457, 0x0085, {{0x2B66, 1, "prov", "name", 4}});
  EXPECT_EQ(s[0], TID_SDT_ACTUAL);
  EXPECT_EQ(PSI_SectionLength(s.data()), s.size() - PSI_SECTION_HEADER);
  EXPECT_EQ(GetBE16(&s[SDT_TRANSPORT_STREAM_ID]), 0x0457);
  EXPECT_EQ(GetBE16(&s[SDT_ORIGINAL_NETWORK_ID]), 0x0085);
}

TEST(PsiSections, EitEventAndShortEventDescriptor) {
  tsw::EitEvent ev;
  ev.eventId = 0xBEEF;
  ev.mjd = 0xE3A1;
  // Times go in as plain numbers and are stored as BCD: hour 20 is read back below as 0x20, minute
  // 45 as 0x45.
  ev.hour = 20;
  ev.minute = 15;
  ev.second = 30;
  ev.durHour = 1;
  ev.durMinute = 45;
  ev.runningStatus = RUNNING_STATUS_RUNNING;
  tsw::Bytes other = tsw::ShortEventDescriptor("eng", "xy", "t");
  ev.descriptors = tsw::ShortEventDescriptor("deu", "News", "Today");
  ev.descriptors.insert(ev.descriptors.end(), other.begin(), other.end());
  tsw::Bytes s = tsw::BuildEit(0x2B66, 0x0457, 0x0085, {ev});

  EXPECT_EQ(s[0], TID_EIT_PF_ACTUAL);
  EXPECT_EQ(PSI_SectionLength(s.data()), s.size() - PSI_SECTION_HEADER);
  EXPECT_EQ(GetBE16(&s[EIT_SERVICE_ID]), 0x2B66);
  EXPECT_EQ(GetBE16(&s[EIT_TRANSPORT_STREAM_ID]), 0x0457);
  EXPECT_EQ(GetBE16(&s[EIT_ORIGINAL_NETWORK_ID]), 0x0085);
  // One event: the section is its header, the event and the CRC.
  EXPECT_EQ(s.size(),
            (size_t)EIT_FIRST_EVENT + EV_HEADER_SIZE + ev.descriptors.size() + PSI_CRC_SIZE);

  const byte *e = &s[EIT_FIRST_EVENT];
  EXPECT_EQ(GetBE16(e + EV_EVENT_ID), 0xBEEF);
  EXPECT_EQ(GetBE16(e + EV_START_MJD), 0xE3A1);
  EXPECT_EQ(e[EV_START_HOUR], 0x20);
  EXPECT_EQ(e[EV_START_MINUTE], 0x15);
  EXPECT_EQ(e[EV_DURATION_HOUR], 0x01);
  EXPECT_EQ(e[EV_DURATION_MINUTE], 0x45);
  // The running status shares its byte with the top of the descriptor loop length, so the status
  // is shifted out here and the length masked out of the same two bytes next.
  EXPECT_EQ(e[EV_STATUS_LOOP] >> EV_RUNNING_SHIFT, RUNNING_STATUS_RUNNING);
  EXPECT_EQ(GetBE16(e + EV_STATUS_LOOP) & PSI_LENGTH_MASK, ev.descriptors.size());

  const byte *d = e + EV_HEADER_SIZE;
  EXPECT_EQ(d[DESC_TAG], DESC_SHORT_EVENT);
  // Language, name length byte, "News", text length byte and "Today" make 14; the tag and the
  // length byte itself are not counted.
  EXPECT_EQ(d[DESC_LENGTH], 3 + 1 + 4 + 1 + 5);
  EXPECT_EQ(std::string((const char *)d + SED_LANGUAGE, 3), "deu");
  EXPECT_EQ(d[SED_NAME_LENGTH], 4);
  EXPECT_EQ(std::string((const char *)d + SED_NAME, 4), "News");
  EXPECT_EQ(d[SED_NAME + 4], 5);  // text_length right behind the name
  EXPECT_EQ(std::string((const char *)d + SED_NAME + 5, 5), "Today");
  // The length leaves out the descriptor header, so both are added to reach the second descriptor.
  // Its different name proves that the step landed there.
  d += DESC_HEADER_SIZE + d[DESC_LENGTH];
  EXPECT_EQ(d[DESC_TAG], DESC_SHORT_EVENT);
  EXPECT_EQ(std::string((const char *)d + SED_NAME, d[SED_NAME_LENGTH]), "xy");
}

}  // namespace
