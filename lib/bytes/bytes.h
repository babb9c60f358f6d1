// Byte-order readers and writers of the multi-byte fields of binary records:
// little-endian (headers, navs, firmware blocks, fonts) and big-endian (the
// transport stream and its tables). Every access goes byte by byte, so a field
// may sit at any address: the receiver's MIPS CPU traps on unaligned loads.
// The name says the order and the width; 24-bit fields use the low 24 bits.
#pragma once

#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- little-endian reads
inline word GetLE16(const byte *p) { return (word)(p[0] | p[1] << 8); }
inline dword GetLE24(const byte *p) { return (dword)p[0] | (dword)p[1] << 8 | (dword)p[2] << 16; }
inline dword GetLE32(const byte *p) { return GetLE24(p) | (dword)p[3] << 24; }
inline uint64_t GetLE64(const byte *p) { return GetLE32(p) | (uint64_t)GetLE32(p + 4) << 32; }

// ---------------------------------------------------------------- little-endian writes
inline void PutLE16(byte *p, word v) {
  p[0] = (byte)v;
  p[1] = (byte)(v >> 8);
}
inline void PutLE24(byte *p, dword v) {
  p[0] = (byte)v;
  p[1] = (byte)(v >> 8);
  p[2] = (byte)(v >> 16);
}
inline void PutLE32(byte *p, dword v) {
  PutLE24(p, v);
  p[3] = (byte)(v >> 24);
}
inline void PutLE64(byte *p, uint64_t v) {
  PutLE32(p, (dword)v);
  PutLE32(p + 4, (dword)(v >> 32));
}

// ---------------------------------------------------------------- big-endian reads
inline word GetBE16(const byte *p) { return (word)(p[0] << 8 | p[1]); }
inline dword GetBE24(const byte *p) { return (dword)p[0] << 16 | (dword)p[1] << 8 | p[2]; }
inline dword GetBE32(const byte *p) { return (dword)p[0] << 24 | GetBE24(p + 1); }
inline uint64_t GetBE64(const byte *p) { return (uint64_t)GetBE32(p) << 32 | GetBE32(p + 4); }

// ---------------------------------------------------------------- big-endian writes
inline void PutBE16(byte *p, word v) {
  p[0] = (byte)(v >> 8);
  p[1] = (byte)v;
}
inline void PutBE24(byte *p, dword v) {
  p[0] = (byte)(v >> 16);
  p[1] = (byte)(v >> 8);
  p[2] = (byte)v;
}
inline void PutBE32(byte *p, dword v) {
  p[0] = (byte)(v >> 24);
  PutBE24(p + 1, v);
}
inline void PutBE64(byte *p, uint64_t v) {
  PutBE32(p, (dword)(v >> 32));
  PutBE32(p + 4, (dword)v);
}
