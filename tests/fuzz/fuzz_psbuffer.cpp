// Fuzzes the PES/section assembler with arbitrary packets on a table PID or a
// video PID and checks its invariants after every packet: the fill level stays
// within the buffer, a published unit is not the one being filled, and every
// published byte is the byte of the recording that its position names.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "lib/psbuffer/psbuffer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr size_t kPacket = 188;

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // Byte 0: table PID (0x12) or video PID (0x200) and the buffer size, small
  // enough that overflows happen; the rest is the recording.
  const word pid = (data[0] & 1) ? 0x12 : 0x200;
  const int32_t bufSize = 200 + (int32_t)(data[0] >> 1) * 64;
  const bool keepPids = (data[1] & 1) != 0;
  data += 2;
  size -= 2;
  size_t packets = size / kPacket;
  if (packets == 0) return 0;
  uint8_t *file = (uint8_t *)malloc(packets * kPacket);
  memcpy(file, data, packets * kPacket);
  // Unless asked to keep them, nearly every packet gets the collected PID.
  for (size_t i = 0; !keepPids && i < packets; i++) {
    uint8_t *p = file + i * kPacket;
    if ((p[2] & 7) == 7) continue;
    p[1] = (uint8_t)((p[1] & 0xE0) | (pid >> 8));
    p[2] = (uint8_t)pid;
  }

  PSBuffer b;
  Check(PSBuffer_Init(&b, pid, bufSize) == 1);
  uint8_t *packet = (uint8_t *)malloc(kPacket);  // exactly one packet: overreads show
  for (size_t i = 0; i < packets; i++) {
    memcpy(packet, file + i * kPacket, kPacket);
    uint64_t pos = 1000 + (uint64_t)i * kPacket;  // positions as in a recording with a 1000-byte head
    int r = PSBuffer_ProcessTSPacket(&b, packet, pos);
    Check(b.Collected >= 0 && b.Collected <= b.BufferSize);
    Check(b.WritePtr == b.Filling->Data + b.Collected);
    if (!r) continue;
    const PSBufferSlot *u = b.Published;
    Check(u != nullptr && u != b.Filling);
    Check(u->Length > 0 && u->Length <= b.BufferSize);
    for (int32_t j = 0; j < u->Length; j++) {
      uint64_t at = PSBuffer_PosAt(u, j);
      Check(at >= 1000 && at < pos + kPacket);
      Check(file[at - 1000] == u->Data[j]);
    }
  }
  free(packet);
  PSBuffer_Free(&b);
  free(file);
  return 0;
}
