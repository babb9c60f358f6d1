// Computes the repaired form of a file name, touching no file.
#include <string.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"
#include "lib/recheader/recheader.h"
#include "lib/text/text.h"

// Room for a name of a full path's size growing up to three times in UTF-8.
static_assert(HDD_REPAIRED_NAME_SIZE == HDD_PATH_SIZE * 3 + 8, "repaired name buffer");

// Longest file name the cleaning keeps, in bytes.
static constexpr size_t kMaxCleanName = 126;

// Drops illegal characters from the file name in place. The cleaning cuts long
// names; a recording keeps its extension then (its stem is cut instead), since
// a recording renamed without it would vanish from the firmware's list and
// its sidecars would be taken for orphans.
static void CleanKeepingExtension(char *name) {
  char ext[HDD_NAME_SIZE] = "";
  const char *dot = strrchr(name, '.');
  if (dot && HDD_isRecFileName(name) && strlen(dot) < sizeof ext) strcpy(ext, dot);
  MakeValidFileName(name, 1);
  if (!ext[0] || StringEndsWith(name, ext)) return;
  // The cut took the extension: cut the cleaned stem shorter and put it back.
  size_t len = strlen(name), keep = kMaxCleanName - strlen(ext);
  if (len > keep) len = keep;
  // Never end the stem inside a UTF-8 sequence.
  while (len > 0 && ((unsigned char)name[len] & 0xC0) == 0x80) len--;
  name[len] = '\0';
  strcat(name, ext);
}

int HDD_RepairFileName(const char *Name, int UTF8Names, char *Repaired) {
  memset(Repaired, 0, HDD_REPAIRED_NAME_SIZE);
  // The firmware finds its temporary recording by that exact name.
  if (strncmp(Name, HDD_TEMP_REC_PREFIX, sizeof HDD_TEMP_REC_PREFIX - 1) == 0) return 0;
  size_t nl = strlen(Name);
  if (nl >= HDD_PATH_SIZE) return 0;
  // A file name is no broadcast text: a first byte 0x01-0x1F is a control
  // byte to drop, not a character-table selector.
  if (UTF8Names) {
    if (!FileNameToUTF8(Name, Repaired, HDD_REPAIRED_NAME_SIZE)) return 0;
  } else {
    memcpy(Repaired, Name, nl);
    CleanKeepingExtension(Repaired);
  }
  if (strcmp(Repaired, Name) == 0) return 1;
  return HDD_isAcceptableRepair(Name, Repaired) ? 2 : 0;
}
