// Fields of the 188-byte transport packet (ISO/IEC 13818-1 2.4.3.2-2.4.3.4):
// sizes, header offsets and flag bits, and the PID accessor. Offsets count
// from the sync byte; in a 192-byte unit it follows the 4-byte time-code prefix.
#pragma once

#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- sizes
constexpr byte TS_SYNC_BYTE = 0x47;   // sync_byte
constexpr int TS_PACKET_SIZE = 188;
constexpr int TS_HEADER_SIZE = 4;
constexpr int TS_PAYLOAD_SIZE = TS_PACKET_SIZE - TS_HEADER_SIZE;  // without an adaptation field
constexpr int TS_M2TS_SIZE = 192;     // 4-byte time-code prefix + packet
constexpr int TS_M2TS_PREFIX = 4;
static_assert(TS_M2TS_PREFIX + TS_PACKET_SIZE == TS_M2TS_SIZE, "192 bytes: prefix + packet");

// ---------------------------------------------------------------- header
//   OFFSET SIZE CONTENT
//   0      1    sync_byte 0x47
//   1      2    TEI, PUSI, priority, PID (13 bits)
//   3      1    scrambling control (2 bits), adaptation field control (2), CC (4)
//   4      1    adaptation_field_length when an adaptation field is present,
//               else the first payload byte (a section start's pointer_field)
//   5      1    adaptation field flags
//   6      6    program_clock_reference
constexpr int TS_OFF_PID_HI = 1;          // TEI, PUSI, priority, PID bits 12-8
constexpr int TS_OFF_PID_LO = 2;          // PID bits 7-0
constexpr int TS_OFF_FLAGS = 3;           // scrambling, adaptation control, CC
constexpr int TS_OFF_AF_LENGTH = 4;       // adaptation_field_length
constexpr int TS_OFF_POINTER = 4;         // pointer_field of a table PID's unit start
constexpr int TS_OFF_AF_FLAGS = 5;        // adaptation field flags
constexpr int TS_OFF_PCR = 6;             // program_clock_reference, 6 bytes
static_assert(TS_OFF_AF_LENGTH == TS_HEADER_SIZE, "the adaptation field follows the header");

constexpr byte TS_TEI = 0x80;             // transport_error_indicator (byte 1)
constexpr byte TS_PUSI = 0x40;            // payload_unit_start_indicator (byte 1)
constexpr byte TS_PID_HI_MASK = 0x1F;     // PID bits 12-8 (byte 1)
constexpr byte TS_SCRAMBLING_MASK = 0xC0; // transport_scrambling_control (byte 3)
constexpr byte TS_AF_PRESENT = 0x20;      // adaptation_field_control bit (byte 3)
constexpr byte TS_PAYLOAD_PRESENT = 0x10; // adaptation_field_control bit (byte 3)
constexpr byte TS_CC_MASK = 0x0F;         // continuity_counter (byte 3)
constexpr byte TS_AF_PCR_FLAG = 0x10;     // PCR_flag (adaptation field byte 1)

// ---------------------------------------------------------------- fields
// The 13-bit PID of the packet at its sync byte.
inline word TS_PID(const byte *Packet) {
  return (word)((Packet[TS_OFF_PID_HI] & TS_PID_HI_MASK) << 8 | Packet[TS_OFF_PID_LO]);
}
