// Feeds one transport packet to the assembler: continuity and scrambling
// checks, pointer-field handling for table PIDs, publishing of the previous
// unit when the next one starts, and copying of payload bytes with the file
// position of each packet's run of them.
#include "lib/psbuffer/psbuffer.h"

#include <stdio.h>
#include <string.h>

#include "lib/psi/psi.h"
#include "lib/trace/trace.h"
#include "lib/ts/ts.h"

// A table PID's payload-unit-start packet holds its pointer_field where the
// adaptation field would begin; the bytes behind it are section data.
static constexpr int SECTION_DATA = TS_OFF_POINTER + 1;
static constexpr int SECTION_ROOM = TS_PACKET_SIZE - SECTION_DATA;

// Forgets the unit being collected; continuation packets are then ignored
// until the next payload-unit-start packet.
static void DiscardUnit(PSBuffer *b) {
  b->Collected = 0;
  b->Filling->Runs = 0;
  b->WritePtr = b->Filling->Data;
}

// Appends n bytes from offset k of the packet as one run. A unit that would
// outgrow the slot, or whose runs would lie 4 GiB or more from its first byte,
// is dropped instead (reported once); returns 0 then, 1 otherwise.
static int Append(PSBuffer *b, const byte *packet, int k, int n, uint64_t filePos) {
  if (n <= 0) return 1;
  PSBufferSlot *s = b->Filling;
  const uint64_t at = filePos + (uint64_t)k;
  if (b->Collected == 0) s->BasePos = at;
  if (n > b->BufferSize - b->Collected || at - s->BasePos > 0xFFFFFFFFull) {
    if ((b->ErrorFlags & PSBUFFER_ERR_OVERFLOW) == 0) {
      char text[80];
      snprintf(text, sizeof text, "  PS buffer overflow while parsing PID 0x%4.4x", b->PID);
      PrintNet(text);
      b->ErrorFlags |= PSBUFFER_ERR_OVERFLOW;
    }
    DiscardUnit(b);
    return 0;
  }
  memcpy(b->WritePtr, packet + k, (size_t)n);
  // Every run holds at least one byte, so Runs stays below BufferSize.
  s->Run[s->Runs].Start = b->Collected;
  s->Run[s->Runs].Delta = (uint32_t)(at - s->BasePos);
  s->Runs++;
  b->WritePtr += n;
  b->Collected += n;
  return 1;
}

int PSBuffer_ProcessTSPacket(PSBuffer *Buffer, const byte *Packet, uint64_t FilePos) {
  if (Buffer == nullptr || Packet == nullptr || Buffer->Filling == nullptr) return 0;
  PSBuffer *b = Buffer;
  word pid = TS_PID(Packet);
  if (pid != b->PID) return 0;
  byte flags = Packet[TS_OFF_FLAGS];
  if ((flags & TS_PAYLOAD_PRESENT) == 0) return 0;  // no payload: nothing changes
  byte cc = flags & TS_CC_MASK;

  bool faulty = (Packet[TS_OFF_PID_HI] & TS_TEI) != 0 || (flags & TS_SCRAMBLING_MASK) != 0;
  if (b->LastCC != 0xFF && cc != ((b->LastCC + 1) & TS_CC_MASK)) faulty = true;
  b->LastCC = cc;
  if (faulty) {
    DiscardUnit(b);
    return 0;
  }

  int payloadStart = TS_HEADER_SIZE, payloadLen = TS_PAYLOAD_SIZE;
  if (flags & TS_AF_PRESENT) {
    int afLength = Packet[TS_OFF_AF_LENGTH];
    payloadStart = TS_OFF_AF_LENGTH + 1 + afLength;
    payloadLen = TS_PACKET_SIZE - payloadStart;  // below zero for a bogus length: nothing appended
  }

  if ((Packet[TS_OFF_PID_HI] & TS_PUSI) == 0) {
    if (b->Collected > 0) Append(b, Packet, payloadStart, payloadLen, FilePos);
    return 0;
  }

  bool table = pid < PID_FIRST_ELEMENTARY;
  int pointer = table ? Packet[TS_OFF_POINTER] : 0;
  int result = 0;
  if (b->Collected > 0) {
    // The bytes before the new section still belong to the previous one.
    int tail = pointer < SECTION_ROOM ? pointer : SECTION_ROOM;
    if (Append(b, Packet, SECTION_DATA, tail, FilePos) && b->Collected > 0) {
      b->Filling->Length = b->Collected;
      b->Published = b->Filling;
      b->FillIndex = (byte)(1 - b->FillIndex);
      b->PublishCount++;
      result = 1;
    }
  }
  b->Filling = &b->Slot[b->FillIndex];
  DiscardUnit(b);
  if (table)
    Append(b, Packet, SECTION_DATA + pointer, SECTION_ROOM - pointer, FilePos);
  else
    Append(b, Packet, payloadStart, payloadLen, FilePos);
  return result;
}
