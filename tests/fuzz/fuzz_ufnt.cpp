// Fuzzes the font manager with arbitrary font images: the input after its
// first byte is loaded as a font from memory (the parser a font file goes
// through too), its glyphs looked up (the code points it names and a few fixed
// ones), measured and drawn into a small region; the first byte picks the
// overflow mode, the alignment and an opaque or transparent background. A
// damaged image must never crash or make the manager read outside its
// buffers, and must free everything it took.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "lib/font/font.h"
#include "lib/text/text.h"
#include "sim/host.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int rgn = TAP_Osd_Create(0, 0, 160, 40, 0, 0);
  if (size < 1) return 0;
  // One drawing per input, as the first byte picks it: every mode is reached
  // across the inputs at a quarter of the heap calls of drawing all four.
  const byte overflowMode = data[0] & 3;
  const byte alignment = (data[0] >> 2) & 3;
  const dword background = data[0] & 0x10 ? 0xFF000080 : 0;
  data++;
  size--;
  long heap = SimLiveHeapBlocks();

  UCFont font;
  int loaded = FMUC_LoadFontImage("fuzz.ufnt", data, (dword)size, &font);
  FuzzCheck(font.FileHandle == 0);
  // A rejected image leaves the record cleared, or, after a failed cache
  // allocation, without a cache.
  if (!loaded) FuzzCheck(font.Image == nullptr || font.GlyphCache == nullptr);
  if (loaded) {
    FuzzCheck(font.Image == data && font.ImageSize == size);
    FuzzCheck(font.NrDefs >= 0 && (uint64_t)font.NrDefs * UFNT_DEF_SIZE + UFNT_HEADER_SIZE <= size);
  }

  // The code points the file names (up to 64) and some it may lack.
  std::string text;
  for (int32_t i = 0; loaded && i < font.NrDefs && i < 64; i++) {
    const byte *def = font.FontDef + (size_t)i * UFNT_DEF_SIZE;
    uint32_t cp = (uint32_t)def[0] | (uint32_t)def[1] << 8 | (uint32_t)def[2] << 16 | (uint32_t)def[3] << 24;
    char utf8[4];
    uint8_t len = 0;
    if (cp >= 0x20 && cp <= 0x10FFFF) {
      UTF32ToUTF8(cp, utf8, &len);
      text.append(utf8, len);
    }
  }
  text += "Ag\xCC\x81\xC3\xA4\n\xE2\x82\xAC";
  for (size_t i = 0; i < text.size(); i++) {
    byte len = 0;
    tFontDataUC *g = FMUC_GetGlyphData(&font, text.c_str() + i, &len);
    if (g) FuzzCheck(g->Width == 0 || g->Height == 0 || g->GlyphData != nullptr);
  }
  FuzzCheck(font.NrCached <= font.NrDefs);
  FMUC_GetStringWidth(text.c_str(), &font);
  FMUC_GetStringHeight(text.c_str(), &font);
  if (rgn >= 0) {
    FMUC_PutStringAA((word)rgn, 2, 2, 150, text.c_str(), 0xFFFFFFFF, background, &font, overflowMode, alignment,
                     1.0f);
  }
  FMUC_FreeFontFile(&font);
  FuzzCheck(SimLiveHeapBlocks() == heap);
  return 0;
}
