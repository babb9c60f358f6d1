// Helpers shared inside the font family.
#include "lib/font/font_impl.h"

#include "lib/bytes/bytes.h"
#include "lib/osdmenu/osdmenu.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/boxfile.h"

// The program's name from its identification block (absent outside the plug-in).
extern "C" const char TAP_ProgramName[64] __attribute__((weak));

uint64_t FontFileSize(int fd) {
  struct stat st;
  // The 0 given on failure is below UFNT_HEADER_SIZE, so the loaders reject such a font as having
  // an invalid header.
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return (uint64_t)st.st_size;
}

int FontReadAll(int fd, void *buffer, size_t size) {
  byte *p = (byte *)buffer;
  while (size > 0) {
    ssize_t n = BoxRead(fd, p, size);
    // An interrupted read is repeated and a short one continued; end of file before size bytes is
    // a failure that leaves the buffer partly filled.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    p += n;
    size -= (size_t)n;
  }
  return 1;
}

const byte *FontFindDef(const UCFont *font, dword unicode) {
  if (!font || !font->FontDef) return nullptr;
  // Definitions may stand in any order, hence the linear search; of duplicates the first wins. The
  // result points into FontDef and is valid only as long as that table.
  for (int32_t i = 0; i < font->NrDefs; i++) {
    const byte *def = font->FontDef + (size_t)i * UFNT_DEF_SIZE;
    if (GetLE32(def + UFNT_DEF_OFF_CODEPOINT) == unicode) return def;
  }
  return nullptr;
}

void FontShowMissing(const char *text) {
  // An undefined weak symbol has a null address, so the address is tested before the array is
  // read.
  const char *title = &TAP_ProgramName ? TAP_ProgramName : "";
  ShowMessageWin(title, text, "Please install the font", 300);
}

dword FontRegionWidth(word rgn) { return GetOSDRegionWidth(rgn); }
