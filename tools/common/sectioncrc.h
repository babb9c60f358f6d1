// CRC-32 of MPEG-2 PSI sections (ISO/IEC 13818-1 annex A): polynomial
// 0x04C11DB7, initial value all ones, no reflection, no final inversion.
// Shared by the stream tools, the test stream writer and the benchmarks.
#pragma once
#include <stddef.h>
#include <stdint.h>

inline uint32_t SectionCrc32(const uint8_t *p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; i++) {
    crc ^= (uint32_t)p[i] << 24;
    for (int b = 0; b < 8; b++) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}
