// Fuzzes the start-code scans of the SD and HD nav generators with arbitrary
// PES units, as the assembler hands them over (payload bytes with increasing
// file positions), and checks every record written: it names the position of
// a picture start code (SD) or SEI NAL unit (HD) that was handed over, and its
// size reaches the start code that ended it. The GOP list never grows beyond
// three entries.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "nav/MvtSubs.h"
#include "nav/Mvt_FrameCounter.h"
#include "nav/NavFormat.h"
#include "nav/NavJob.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// Everything handed over so far, for looking positions up.
std::vector<uint64_t> gPos;
std::vector<uint8_t> gData;

// 00 00 01 at file position p, followed by a byte for which want() holds.
template <typename F>
bool StartCodeAt(uint64_t p, F want) {
  auto it = std::lower_bound(gPos.begin(), gPos.end(), p);
  if (it == gPos.end() || *it != p) return false;
  size_t i = (size_t)(it - gPos.begin());
  return i + 3 < gData.size() && gData[i] == 0 && gData[i + 1] == 0 && gData[i + 2] == 1 &&
         want(gData[i + 3]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // Byte 0: generator; then units, each a 16-bit little-endian length and its
  // bytes. Positions advance like payload bytes in 188-byte packets.
  const bool hd = data[0] & 1;
  const NavGenerator *gen = hd ? &kHDGenerator : &kSDGenerator;
  data++;
  size--;
  gPos.clear();
  gData.clear();
  ClearThreadCommMvt();
  FrameCounter_Create();
  gen->Reset();
  char *out = nullptr;
  size_t outSize = 0;
  FILE *f = open_memstream(&out, &outSize);
  Check(f != nullptr);
  NavSetOutput(f);

  uint64_t pos = 4;
  size_t checked = 0;  // bytes of records verified so far
  const size_t rec = hd ? HDNAV_SIZE : SDNAV_SIZE;
  while (size >= 2) {
    size_t n = (size_t)(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    if (n > size) n = size;
    // An exact-size copy so that reads beyond the unit show up.
    uint8_t *unit = (uint8_t *)malloc(n ? n : 1);
    // The unit as the assembler hands it over: a run per stretch of the file.
    PSBufferSlot slot = {};
    slot.Data = unit;
    slot.Length = (int32_t)n;
    slot.BasePos = pos;
    slot.Run = (PSBufferRun *)malloc((n ? n : 1) * sizeof(PSBufferRun));
    memcpy(unit, data, n);
    for (size_t j = 0; j < n; j++) {
      if (j == 0 || pos != gPos.back() + 1) {
        slot.Run[slot.Runs].Start = (int32_t)j;
        slot.Run[slot.Runs].Delta = (uint32_t)(pos - slot.BasePos);
        slot.Runs++;
      }
      gPos.push_back(pos);
      gData.push_back(unit[j]);
      pos += (pos % 188 == 187) ? 5 : 1;  // skip the next packet's header
    }
    gen->ScanUnit(&slot);
    free(unit);
    free(slot.Run);
    data += n;
    size -= n;
    Check(NrGOPFrameCtr <= FRAMECOUNTER_KEPT_GOPS);

    fflush(f);
    for (; checked + rec <= outSize; checked += rec) {
      const byte *r = (const byte *)out + checked;
      if (hd) {
        uint64_t at = (uint64_t)GetLE32(r + HDNAV_AUPOSHIGH) << 32 | GetLE32(r + HDNAV_AUPOSLOW);
        Check(r[HDNAV_RECORDTAG] == HDNAV_TAG);
        Check(StartCodeAt(at, [](uint8_t b) { return b < 0x80 && (b & 0x1F) == 6; }));
        Check(StartCodeAt(at + GetLE32(r + HDNAV_AUSIZE), [](uint8_t b) {
          return b < 0x80 && ((b & 0x1F) == 9 || (b & 0x1F) == 12);
        }));
        for (int i = HDNAV_ZERO; i < HDNAV_SIZE; i++) Check(r[i] == 0);
      } else {
        uint64_t at = (uint64_t)GetLE32(r + SDNAV_PICPOSHIGH) << 32 | GetLE32(r + SDNAV_PICPOSLOW);
        Check(r[SDNAV_RECORDTAG] == SDNAV_TAG);
        Check(r[SDNAV_FRAMETYPE] >= 1 && r[SDNAV_FRAMETYPE] <= 3);
        Check(StartCodeAt(at, [](uint8_t b) { return b == 0x00; }));
        Check(StartCodeAt(at + GetLE32(r + SDNAV_PICSIZE),
                          [](uint8_t b) { return b == 0x00 || b == 0xB3; }));
        Check(GetLE32(r + SDNAV_ZERO) == 0);
      }
    }
  }
  NavSetOutput(nullptr);
  fclose(f);
  free(out);
  return 0;
}
