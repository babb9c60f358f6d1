// Transport-stream primitives shared by the nav generators, the inf
// reconstruction and the recovery: packet-size detection, clock readers, bit
// readers, flag tests and file-size helpers. None of the per-packet readers
// allocates or does I/O.
#include "app/TSTools.h"

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "lib/bytes/bytes.h"
#include "lib/hdd/hdd.h"
#include "lib/trace/trace.h"
#include "platform/boxfile.h"

// Sample of the packet-size test: 101 units of 192 bytes, 100 positions tried.
static constexpr int SIZECHECK_UNITS = 101;
static constexpr int SIZECHECK_BYTES = SIZECHECK_UNITS * TS_M2TS_SIZE;
static constexpr int SIZECHECK_SAMPLES = 100;

bool is192ByteTS(const char *path, dword *Offset) {
  if (Offset != nullptr) *Offset = 0;
  if (path == nullptr) return false;
  char text[600];
  FILE *f = BoxFopen(path, "rb");
  if (f == nullptr) {
    snprintf(text, sizeof text, "Failed to do TS packet size check on %s\n", path);
    PrintNet(text);
    return false;
  }
  if (fseeko(f, 0, SEEK_END) != 0 || ftello(f) <= 0) {
    fclose(f);
    return false;
  }
  byte *buf = (byte *)TAP_MemAlloc(SIZECHECK_BYTES);
  if (buf == nullptr) {
    fclose(f);
    snprintf(text, sizeof text, "Failed to reserve memory for TS packet size check on %s\n", path);
    PrintNet(text);
    return false;
  }
  fseeko(f, 0, SEEK_SET);
  size_t got = BoxFread(buf, 1, SIZECHECK_BYTES, f);
  fclose(f);

  // The sync search only looks at bytes that were read.
  auto isSync = [&](size_t pos) { return pos < got && buf[pos] == TS_SYNC_BYTE; };
  size_t start = 0;
  bool found = isSync(0) && (isSync(188) || isSync(192));
  for (size_t o = 4; !found && o < got; o += 4)
    if (isSync(o) && (isSync(o + 188) || isSync(o + 192))) {
      start = o;
      found = true;
    }
  if (!found) {
    TAP_MemFree(buf);
    return false;
  }
  if (Offset != nullptr) *Offset = (dword)start;
  int count192 = 0, count188 = 0;
  for (int k = 0; k < SIZECHECK_SAMPLES; k++) {
    if (isSync(start + (size_t)k * 192)) count192++;
    if (isSync(start + (size_t)k * 188)) count188++;
  }
  TAP_MemFree(buf);
  return count192 > 50 && count188 < 50;
}

bool GetPCR(const byte *Packet, dword *PCRms) {
  if (Packet == nullptr) return false;
  if (Packet[0] != TS_SYNC_BYTE || (Packet[TS_OFF_FLAGS] & TS_AF_PRESENT) == 0 ||
      Packet[TS_OFF_AF_LENGTH] == 0 || (Packet[TS_OFF_AF_FLAGS] & TS_AF_PCR_FLAG) == 0)
    return false;
  if (PCRms != nullptr) *PCRms = GetBE32(Packet + TS_OFF_PCR) / 45;
  return true;
}

dword DeltaPCR(dword From, dword To) {
  if (To >= From) return To - From;
  return To - From + PCR_MS_WRAP;
}

// The 33-bit time stamp at p (ISO/IEC 13818-1 2.4.3.7) without its lowest bit.
static dword TimeStamp45k(const byte *p) {
  return ((dword)(p[0] & 0x0E) << 28) | ((dword)p[1] << 21) | ((dword)(p[2] & 0xFE) << 13) |
         ((dword)p[3] << 6) | (dword)(p[4] >> 2);
}

bool GetPTS(const byte *PES, dword *PTS, dword *DTS) {
  if (PES == nullptr) return false;
  if (PES[0] != 0 || PES[1] != 0 || PES[2] != 1 || (PES[3] & 0xF0) != 0xE0 ||
      (PES[7] & 0x80) == 0)
    return false;
  if (PTS != nullptr) *PTS = TimeStamp45k(PES + 9);
  if (DTS != nullptr) *DTS = (PES[7] & 0x40) ? TimeStamp45k(PES + 14) : 0;
  return true;
}

dword get_ue_golomb32(const byte *Bytes, byte *BitPos) {
  if (Bytes == nullptr || BitPos == nullptr) return 0;
  dword window = GetBE32(Bytes);
  if (window == 0) return 0;
  int pos = *BitPos > 31 ? 31 : *BitPos;
  int zeros = 0;
  while (pos >= 0 && ((window >> pos) & 1) == 0) {
    zeros++;
    pos--;
  }
  if (pos < 0) {  // only zeros below the cursor: nothing to decode
    *BitPos = 0;
    return 0;
  }
  int n = pos;
  dword value = 0;
  for (int i = 1; i <= zeros; i++) {
    value <<= 1;
    if (n - i >= 0) value |= (window >> (n - i)) & 1;
  }
  int next = n - 1 - zeros;
  *BitPos = (byte)(next < 0 ? 0 : next);
  return ((1u << zeros) - 1) + value;
}

byte BCD2BIN(byte Byte) { return (byte)((Byte & 0x0F) + 10 * (Byte >> 4)); }

bool isCryptedPacket(const byte *Packet) {
  return Packet != nullptr && Packet[0] == TS_SYNC_BYTE &&
         (Packet[TS_OFF_FLAGS] & TS_SCRAMBLING_MASK) != 0;
}

bool hasPayloadStartFlag(const byte *Packet) {
  return Packet != nullptr && (Packet[TS_OFF_PID_HI] & TS_PUSI) != 0;
}

bool isVideoPacket(const byte *Packet, word PID) {
  if (Packet == nullptr || Packet[0] != TS_SYNC_BYTE) return false;
  return TS_PID(Packet) == PID;
}

// Recordings are larger than 4 GiB. With 32-bit offsets the status and open
// calls fail on every file over 2 GiB, and a big recording would pass for a
// missing one: its sidecars deleted as orphans, its name given to another file.
static_assert(sizeof(off_t) == 8, "file calls need 64-bit offsets (_FILE_OFFSET_BITS=64)");

uint64_t GetFileSize(const char *path) {
  struct stat st;
  if (!BoxLstat(path, &st)) return 0;
  return (uint64_t)st.st_size;
}

bool FileExists(const char *path) {
  struct stat st;
  return BoxLstat(path, &st) != 0;
}

dword GetNrOfTSPackets(const char *path, bool Is192) {
  return (dword)(GetFileSize(path) / (Is192 ? TS_M2TS_SIZE : TS_PACKET_SIZE));
}

dword HDD_GetFileSize(const char *path, dword *Packets, dword *FileTime) {
  uint64_t size = GetFileSize(path);
  if (size == 0) return 0;
  bool is192 = is192ByteTS(path, nullptr);
  if (Packets != nullptr) *Packets = (dword)(size / (is192 ? TS_M2TS_SIZE : TS_PACKET_SIZE));
  if (FileTime != nullptr) *FileTime = HDD_GetFileTimeByFileName(path);
  return (dword)(size >> 20);
}
