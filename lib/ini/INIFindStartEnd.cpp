// The one search of the ini store: where an entry's key begins and where its
// value ends.
#include "lib/ini/ini.h"

#include <string.h>

#include "lib/text/text.h"

// A key holding a control character never names an entry: line breaks cannot
// be part of a key, and a leading control byte would be skipped by the search
// as a character-table selector.
static int UsableSearchText(const char *key) {
  if (!key || !*key) return 0;
  for (const unsigned char *p = (const unsigned char *)key; *p; p++)
    if (*p < 0x20) return 0;
  return 1;
}

// Sets *Start to the first occurrence of Key (key and "=") not directly behind
// '#' or ';' and *End to the last character before its line end: a CR LF pair
// or a lone LF, or, when no LF follows at all, a lone CR. *End is null when no
// line end follows, and is limited to *Start + MaxEntrySize - 1.
void INIFindStartEnd(const char *Key, char **Start, char **End, dword MaxEntrySize) {
  if (!Start || !End || MaxEntrySize == 0) return;
  if (!INIBuffer) {
    *Start = nullptr;
    return;
  }
  *Start = nullptr;
  *End = nullptr;
  if (!UsableSearchText(Key)) return;

  char *from = INIBuffer;
  char *hit;
  for (;;) {
    hit = (char *)stricstr(from, Key);
    if (!hit) return;
    if (hit != INIBuffer && (hit[-1] == '#' || hit[-1] == ';')) {
      from = hit + 1;
      continue;
    }
    break;
  }
  *Start = hit;

  // The key holds no line break, so every line end found lies behind its '='.
  char *last;
  char *lf = strchr(hit, '\n');
  if (lf) {
    last = lf - 1;
    if (*last == '\r') last--;
  } else {
    char *cr = strchr(hit, '\r');
    if (!cr) return;
    last = cr - 1;
  }
  if ((uint64_t)(last - hit) > (uint64_t)MaxEntrySize - 1) last = hit + (MaxEntrySize - 1);
  *End = last;
}
