// Assembler of PES packets and PSI sections: collects the payload of the
// transport packets of one PID into complete units in a double buffer, with the
// absolute file offset of every payload byte (kept once per packet's run of
// bytes, not per byte).
#pragma once

#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- records
// The bytes of one packet's payload lie together in the file, so one run per
// packet says where each byte came from: a run begins at Data[Start], whose
// file offset is BasePos + Delta, and the bytes up to the next run follow that
// byte in the file.
struct PSBufferRun {
  int32_t Start;   // offset in the unit; ascending, 0 for the first run
  uint32_t Delta;  // file offset of Data[Start] minus BasePos; ascending
};
static_assert(sizeof(PSBufferRun) == 8, "a run is two 32-bit words");

// One half of the double buffer. A run holds at least one byte, so BufferSize
// runs always suffice.
struct PSBufferSlot {
  byte *Data;          // BufferSize payload bytes of the unit
  int32_t Length;      // valid bytes; set when the unit is published
  uint64_t BasePos;    // file offset of Data[0]
  PSBufferRun *Run;    // BufferSize entries
  int32_t Runs;        // runs in use
};

// Bit of PSBuffer::ErrorFlags.
enum : byte { PSBUFFER_ERR_OVERFLOW = 0x01 };  // an overflow has been reported

// The assembler; owned by the caller, arrays from PSBuffer_Init.
struct PSBuffer {
  word PID;                 // the PID collected
  PSBufferSlot Slot[2];
  PSBufferSlot *Published;  // most recently completed unit; null before the first
  byte FillIndex;           // index of the slot being filled
  PSBufferSlot *Filling;    // the slot being filled
  byte *WritePtr;           // next free byte in Filling->Data
  int32_t BufferSize;       // capacity of each slot in bytes
  int32_t Collected;        // bytes collected in the slot being filled
  byte LastCC;              // continuity counter of the last accepted packet; 0xFF none
  int32_t PublishCount;     // units published so far
  byte ErrorFlags;          // PSBUFFER_ERR_*
};

// ---------------------------------------------------------------- life cycle
// Clears the record, stores PID and Size, allocates both slots (Size data bytes
// and Size runs each). 1 when every allocation succeeded (a partial set is
// released again); 0 for a null record, a size below 1 or a failed allocation.
int PSBuffer_Init(PSBuffer *Buffer, word PID, int32_t Size);

// Frees the arrays and clears the record; a null record is ignored.
void PSBuffer_Free(PSBuffer *Buffer);
// Forgets everything fed so far and keeps the arrays (their bytes are left as
// they are), so that one assembler serves many searches without allocating;
// a null or freed record is ignored.
void PSBuffer_Reset(PSBuffer *Buffer);

// ---------------------------------------------------------------- feeding
// Feeds one 188-byte packet (Packet points at its sync byte, FilePos is the
// file offset of that byte). 1 exactly when this packet completed a unit, which
// Published then holds until the next call that returns 1; 0 otherwise. A unit
// that outgrows the buffer is dropped (reported once on the console) and
// collection resumes at the next payload-unit-start packet; so is a unit whose
// packets lie 4 GiB or more apart in the file.
int PSBuffer_ProcessTSPacket(PSBuffer *Buffer, const byte *Packet, uint64_t FilePos);

// ---------------------------------------------------------------- positions
// The file offset of byte Offset of a unit (Published after a 1 from
// PSBuffer_ProcessTSPacket); 0 for a null unit or an offset outside the unit.
uint64_t PSBuffer_PosAt(const PSBufferSlot *Unit, int32_t Offset);
