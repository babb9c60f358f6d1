// Fuzzes the font manager with arbitrary font files: the input is written as
// a font into the box's font folder, loaded, its glyphs looked up (the code
// points it names and a few fixed ones), measured and drawn into a small
// region with every overflow mode. A damaged file must never crash or make
// the manager read outside its buffers, and must free everything it took.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "lib/font/font.h"
#include "lib/text/text.h"
#include "platform/boxpath.h"
#include "sim/host.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

bool WriteFontFile(const uint8_t *data, size_t size) {
  char host[512];
  if (!BoxPath("/mnt/hd/ProgramFiles/Settings/Fonts", host, sizeof host)) return false;
  std::string cmd = std::string("mkdir -p '") + host + "'";
  static bool made = system(cmd.c_str()) == 0;
  if (!made) return false;
  std::string path = std::string(host) + "/fuzz.ufnt";
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!FuzzBoxRoot() || !WriteFontFile(data, size)) return 0;
  static int rgn = TAP_Osd_Create(0, 0, 160, 40, 0, 0);
  long heap = SimLiveHeapBlocks();

  UCFont font;
  int loaded = FMUC_LoadFontFile("fuzz.ufnt", &font);
  if (!loaded) Check(font.FileHandle == 0 || font.FileHandle == -1 || font.GlyphCache == nullptr);
  if (loaded) Check(font.NrDefs >= 0 && (uint64_t)font.NrDefs * UFNT_DEF_SIZE + UFNT_HEADER_SIZE <= size);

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
    if (g) Check(g->Width == 0 || g->Height == 0 || g->GlyphData != nullptr);
  }
  Check(font.NrCached <= font.NrDefs);
  FMUC_GetStringWidth(text.c_str(), &font);
  FMUC_GetStringHeight(text.c_str(), &font);
  if (rgn >= 0) {
    for (byte mode = 0; mode < 4; mode++) {
      FMUC_PutStringAA((word)rgn, 2, 2, 150, text.c_str(), 0xFFFFFFFF, mode & 1 ? 0 : 0xFF000080, &font, mode,
                       mode % 3, 1.0f);
    }
  }
  FMUC_FreeFontFile(&font);
  Check(SimLiveHeapBlocks() == heap);
  return 0;
}
