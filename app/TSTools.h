// Transport-stream primitives: packet-size detection, PCR/PTS readers, the
// millisecond PCR clock, Exp-Golomb decoding, packet flag tests and file sizes.
// The packet's own fields (sizes, offsets, flags, TS_PID) are in lib/ts/ts.h.
// All readers work on 188-byte packets that start at their sync byte; paths
// are box paths ("/mnt/hd/DataFiles/Film.rec"), mapped before every file call.
#pragma once

#include <stdint.h>

#include "lib/ts/ts.h"
#include "platform/tap.h"

// ---------------------------------------------------------------- packet size
// True when the recording uses 192-byte units (more than 50 of 100 sampled
// positions hold a sync byte at 192-byte steps and fewer than 50 at 188-byte
// steps). Offset (may be null) receives the first sync offset found (0 when
// none qualifies). False for a null path, an unreadable or empty file.
bool is192ByteTS(const char *path, dword *Offset);

// ---------------------------------------------------------------- clocks
// The millisecond PCR clock: the top 32 bits of the 33-bit base / 45.
constexpr dword PCR_MS_WRAP = 95443718;

// True when the packet carries a PCR; then *PCRms = the PCR in milliseconds.
bool GetPCR(const byte *Packet, dword *PCRms);
// Milliseconds from From to To on the PCR clock, allowing one wrap.
dword DeltaPCR(dword From, dword To);
// PES points at a PES start code. True for a video stream id with a PTS; then
// *PTS (and *DTS, 0 without a DTS) are the 45 kHz counts. False leaves both.
bool GetPTS(const byte *PES, dword *PTS, dword *DTS);

// ---------------------------------------------------------------- bit fields
// One unsigned Exp-Golomb code from the big-endian 32-bit window at Bytes,
// starting at bit *BitPos (31 = most significant); the cursor is advanced to
// the next unread bit. An all-zero window yields 0 and leaves the cursor. A
// code that would run past bit 0 yields what the window holds of it.
dword get_ue_golomb32(const byte *Bytes, byte *BitPos);
// Value of a two-digit packed BCD byte.
byte BCD2BIN(byte Byte);

// ---------------------------------------------------------------- flag tests
bool isCryptedPacket(const byte *Packet);        // sync byte and scrambling bits set
bool hasPayloadStartFlag(const byte *Packet);    // payload_unit_start_indicator
bool isVideoPacket(const byte *Packet, word PID);  // sync byte and that PID

// ---------------------------------------------------------------- files
// Size from a status call that does not follow symbolic links; 0 on failure.
uint64_t GetFileSize(const char *path);
// True when such a status call succeeds (a dangling symbolic link exists).
bool FileExists(const char *path);
// File size / 192 (Is192) or / 188; 0 for a missing or empty file.
dword GetNrOfTSPackets(const char *path, bool Is192);
// Size in MiB; 0 (outputs untouched) for a missing or empty file. Otherwise
// *Packets = size / unit size (detected), *FileTime (when not null) = the
// file's modification time in Unix seconds (HDD_GetFileTimeByFileName).
dword HDD_GetFileSize(const char *path, dword *Packets, dword *FileTime);
