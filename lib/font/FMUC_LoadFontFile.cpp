// Opens a UFNT font file and reads its glyph definitions; glyph bitmaps are
// read later, one at a time, on first use.
#include "lib/font/font.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "lib/bytes/bytes.h"
#include "lib/font/font_impl.h"
#include "lib/path/path.h"
#include "lib/trace/trace.h"
#include "platform/boxfile.h"

// Clears the record and loads Name (reduced to its file-name part) from the
// font folder. 1 on success. 0 for a null or empty name or record; for a file
// that does not open (logged, shown on screen, the record keeps the failed
// handle -1); for a bad magic or a count of definitions the file cannot hold
// (logged, record cleared); for a failed table allocation (logged).
int FMUC_LoadFontFile(const char *Name, UCFont *Font) {
  if (Font) memset(Font, 0, sizeof *Font);
  if (!Name || !Name[0] || !Font) return 0;

  char name[PATH_MAX_BOX];
  ConvertPathType(Name, name, PATH_KIND_NAME);
  char boxPath[PATH_MAX_BOX];
  int fits = name[0] && snprintf(boxPath, sizeof boxPath, "%s%s", FONT_FOLDER, name) < (int)sizeof boxPath;
  Font->FileHandle = fits ? BoxOpen(boxPath, O_RDONLY, 0) : -1;
  if (Font->FileHandle < 0) {
    char text[PATH_MAX_BOX + 32];
    snprintf(text, sizeof text, "failed to load %s", name[0] ? name : Name);
    LogEntryKWLibPrintf(1, "FontManager UC: %s", text);
    FontShowMissing(text);
    return 0;
  }
  return FontLoadTables(Font, name);
}
