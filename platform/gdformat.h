// The compressed pixel format of graphic resources (TYPE_GrData with compression
// method GD_COMPRESS_RLE32): a sequence of runs, each a little-endian 16-bit
// count (1-65535) followed by one little-endian 32-bit ARGB pixel repeated count
// times, row after row from the top left. The runs unpack to exactly
// width * height pixels.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr uint8_t GD_COMPRESS_RLE32 = 2;
constexpr size_t GD_RUN_SIZE = 6;  // 2-byte count + 4-byte pixel
constexpr size_t GD_RUN_COUNT = 0;
constexpr size_t GD_RUN_PIXEL = 2;
static_assert(GD_RUN_PIXEL + 4 == GD_RUN_SIZE, "a run is a count and one pixel");
