// Feeds one transport packet to the assembler: continuity and scrambling
// checks, pointer-field handling for table PIDs, publishing of the previous
// unit when the next one starts, and copying of payload bytes with the file
// position of each packet's run of them.
#include "lib/psbuffer/psbuffer.h"

#include <stdio.h>
#include <string.h>

#include "lib/trace/trace.h"

// PIDs below this carry PSI tables (ISO/IEC 13818-1 2.4.4.2 / ETSI EN 300 468 5.1.3);
// their payload-unit-start packets begin with a pointer_field.
static constexpr word PID_FIRST_NON_TABLE = 0x20;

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
  word pid = (word)(((Packet[1] & 0x1F) << 8) | Packet[2]);
  if (pid != b->PID) return 0;
  byte flags = Packet[3];
  if ((flags & 0x10) == 0) return 0;  // no payload: nothing changes
  byte cc = flags & 0x0F;

  bool faulty = (Packet[1] & 0x80) != 0 || (flags & 0xC0) != 0;
  if (b->LastCC != 0xFF && cc != ((b->LastCC + 1) & 0x0F)) faulty = true;
  b->LastCC = cc;
  if (faulty) {
    DiscardUnit(b);
    return 0;
  }

  int payloadStart = 4, payloadLen = 184;
  if (flags & 0x20) {
    payloadStart = 5 + Packet[4];
    payloadLen = 183 - Packet[4];  // below zero for a bogus length: nothing appended
  }

  if ((Packet[1] & 0x40) == 0) {
    if (b->Collected > 0) Append(b, Packet, payloadStart, payloadLen, FilePos);
    return 0;
  }

  bool table = pid < PID_FIRST_NON_TABLE;
  int pointer = table ? Packet[4] : 0;
  int result = 0;
  if (b->Collected > 0) {
    // The bytes before the new section still belong to the previous one.
    int tail = pointer < 183 ? pointer : 183;
    if (Append(b, Packet, 5, tail, FilePos) && b->Collected > 0) {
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
    Append(b, Packet, 5 + pointer, 183 - pointer, FilePos);
  else
    Append(b, Packet, payloadStart, payloadLen, FilePos);
  return result;
}
