// Program-specific information and the DVB service information read from
// recordings: PIDs, table ids, descriptor tags and the offsets of the PMT,
// SDT and EIT sections and of the short event descriptor. Section offsets
// count from table_id; all multi-byte fields are big-endian.
#pragma once

#include <stdint.h>

#include "lib/bytes/bytes.h"
#include "platform/tap.h"

// ---------------------------------------------------------------- PIDs
constexpr word PID_PAT = 0x0000;   // ISO/IEC 13818-1 2.4.4.3
constexpr word PID_SDT = 0x0011;   // ETSI EN 300 468 5.1.3
constexpr word PID_EIT = 0x0012;   // ETSI EN 300 468 5.1.3
// PIDs below this one carry tables (ISO/IEC 13818-1 table 2-3, ETSI EN 300
// 468 5.1.3); from it on they may carry PES streams.
constexpr word PID_FIRST_ELEMENTARY = 0x0020;

// ---------------------------------------------------------------- table ids, tags, values
constexpr byte TID_PMT = 0x02;             // ISO/IEC 13818-1 2.4.4.8
constexpr byte TID_SDT_ACTUAL = 0x42;      // ETSI EN 300 468 5.2.3
constexpr byte TID_EIT_PF_ACTUAL = 0x4E;   // ETSI EN 300 468 5.2.4
constexpr byte TID_STUFFING = 0xFF;        // ISO/IEC 13818-1 2.4.4: fill behind the last section
constexpr byte DESC_SHORT_EVENT = 0x4D;    // ETSI EN 300 468 6.2.37
constexpr byte RUNNING_STATUS_RUNNING = 4; // ETSI EN 300 468 5.2.4, table 6

// ---------------------------------------------------------------- section header
// ISO/IEC 13818-1 2.4.4: table_id (1), then 2 bytes whose low 12 bits are
// section_length, the number of bytes that follow it up to and with CRC_32.
constexpr int PSI_OFF_SECTION_LENGTH = 1;
constexpr int PSI_SECTION_HEADER = 3;     // bytes not counted by section_length
constexpr int PSI_CRC_SIZE = 4;
constexpr word PSI_LENGTH_MASK = 0x0FFF;  // section, info and loop lengths: 12 bits
constexpr word PSI_PID_MASK = 0x1FFF;     // PIDs in a table: 13 bits

// The section_length of the section at its table_id.
inline word PSI_SectionLength(const byte *Section) {
  return (word)(GetBE16(Section + PSI_OFF_SECTION_LENGTH) & PSI_LENGTH_MASK);
}

// ---------------------------------------------------------------- PMT (ISO/IEC 13818-1 2.4.4.8)
//   OFFSET SIZE CONTENT
//   0      1    table_id
//   1      2    section_length (low 12 bits)
//   3      2    program_number
//   5      3    version, section numbers
//   8      2    PCR_PID (low 13 bits)
//   10     2    program_info_length (low 12 bits)
//   12     ...  program descriptors, then stream entries, then CRC_32
// Stream entry: stream_type (1), elementary_PID (2, 13 bits), ES_info_length
// (2, 12 bits), descriptors.
constexpr int PMT_PROGRAM_NUMBER = 3;
constexpr int PMT_PCR_PID = 8;
constexpr int PMT_PROGRAM_INFO_LENGTH = 10;
constexpr int PMT_HEADER_SIZE = 12;
// section_length minus the stream entries: the header behind section_length and CRC_32.
constexpr int PMT_FIXED_BYTES = PMT_HEADER_SIZE - PSI_SECTION_HEADER + PSI_CRC_SIZE;
constexpr int PMT_ES_STREAM_TYPE = 0;
constexpr int PMT_ES_PID = 1;
constexpr int PMT_ES_INFO_LENGTH = 3;
constexpr int PMT_ES_HEADER = 5;
static_assert(PMT_FIXED_BYTES == 13, "9 header bytes behind section_length and the CRC");
static_assert(PMT_ES_INFO_LENGTH + 2 == PMT_ES_HEADER, "a stream entry's header is 5 bytes");

// ---------------------------------------------------------------- SDT (ETSI EN 300 468 5.2.3)
//   OFFSET SIZE CONTENT
//   0      1    table_id
//   1      2    section_length (low 12 bits)
//   3      2    transport_stream_id
//   5      3    version, section numbers
//   8      2    original_network_id
//   10     1    reserved
//   11     ...  services, then CRC_32
constexpr int SDT_TRANSPORT_STREAM_ID = 3;
constexpr int SDT_ORIGINAL_NETWORK_ID = 8;

// ---------------------------------------------------------------- EIT (ETSI EN 300 468 5.2.4)
//   OFFSET SIZE CONTENT
//   0      1    table_id
//   1      2    section_length (low 12 bits)
//   3      2    service_id
//   5      3    version, section_number, last_section_number
//   8      2    transport_stream_id
//   10     2    original_network_id
//   12     2    segment_last_section_number, last_table_id
//   14     ...  events, then CRC_32
constexpr int EIT_SERVICE_ID = 3;
constexpr int EIT_TRANSPORT_STREAM_ID = 8;
constexpr int EIT_ORIGINAL_NETWORK_ID = 10;
constexpr int EIT_FIRST_EVENT = 14;
// The header bytes behind section_length.
constexpr int EIT_FIXED_BYTES = EIT_FIRST_EVENT - PSI_SECTION_HEADER;
static_assert(EIT_FIXED_BYTES == 11, "11 header bytes behind section_length");

// Event, offsets from event_id:
//   OFFSET SIZE CONTENT
//   0      2    event_id
//   2      5    start_time: MJD (16 bits), hour, minute, second (BCD)
//   7      3    duration: hours, minutes, seconds (BCD)
//   10     2    running_status (3 bits), free_CA_mode (1), descriptors_loop_length (12)
//   12     ...  descriptors
constexpr int EV_EVENT_ID = 0;
constexpr int EV_START_MJD = 2;
constexpr int EV_START_HOUR = 4;
constexpr int EV_START_MINUTE = 5;
constexpr int EV_DURATION_HOUR = 7;
constexpr int EV_DURATION_MINUTE = 8;
constexpr int EV_STATUS_LOOP = 10;
constexpr int EV_RUNNING_SHIFT = 5;  // running_status in the top 3 bits of EV_STATUS_LOOP
constexpr int EV_HEADER_SIZE = 12;
static_assert(EV_STATUS_LOOP + 2 == EV_HEADER_SIZE, "the descriptors follow the loop length");

// ---------------------------------------------------------------- descriptors
// ETSI EN 300 468 6.1: descriptor_tag (1), descriptor_length (1: the bytes that follow), body.
constexpr int DESC_TAG = 0;
constexpr int DESC_LENGTH = 1;
constexpr int DESC_HEADER_SIZE = 2;

// Short event descriptor (ETSI EN 300 468 6.2.37), offsets from its tag:
//   OFFSET SIZE CONTENT
//   0      2    descriptor_tag 0x4D, descriptor_length
//   2      3    ISO 639 language code
//   5      1    event_name_length N
//   6      N    event name
//   6+N    1    text_length T
//   7+N    T    text
constexpr int SED_LANGUAGE = 2;
constexpr int SED_NAME_LENGTH = 5;
constexpr int SED_NAME = 6;
static_assert(SED_LANGUAGE == DESC_HEADER_SIZE && SED_NAME_LENGTH == SED_LANGUAGE + 3,
              "the language code follows the descriptor header");
