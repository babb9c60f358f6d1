// Bounded text building and the TAP table walk shared by the path family.
#include "lib/path/path_impl.h"

#include <string.h>

#include "lib/firmware/firmware.h"

int PathAppend(char *dst, size_t size, const char *src) {
  size_t dl = strlen(dst), sl = strlen(src);
  // The extra 1 is the terminating NUL: "/mnt/hd" plus "/" needs 7 + 1 + 1 = 9 bytes.
  if (dl + sl + 1 > size) return 0;
  memcpy(dst + dl, src, sl + 1);
  return 1;
}

int PathAddSlash(char *dst, size_t size) {
  size_t dl = strlen(dst);
  // The length test keeps an empty text from being read at index -1; such a text becomes "/".
  if (dl > 0 && dst[dl - 1] == '/') return 1;
  return PathAppend(dst, size, "/");
}

const char *PathBelowDisk(const char *path) {
  if (strncmp(path, BOX_DISK, BOX_DISK_LEN) != 0) return nullptr;
  // "/mnt/hdx" is a different mount point, not a folder of the disk.
  if (path[BOX_DISK_LEN] != '/' && path[BOX_DISK_LEN] != '\0') return nullptr;
  // Points into path itself: "/mnt/hd/DataFiles" gives "/DataFiles", "/mnt/hd" an empty text.
  return path + BOX_DISK_LEN;
}

int PathCurrentDir(char *dst, size_t size) {
  if (dst && size) dst[0] = '\0';
  byte *table = (byte *)FIS_vTAPTable();
  // Once found, the index stays in the shared variable, so later calls skip this query.
  if (TAP_TableIndex == -1) {
    const void *cur = FIS_vCurTapTask();
    if (!cur) return -3;
    TAP_TableIndex = (int)GetWordAt(cur, 0);
  }
  if (!table || TAP_TableIndex < 0) return -3;
  if (!dst || !size) return 0;
  const byte *entry = table + (size_t)TAP_TableIndex * TAPTABLE_ENTRY_SIZE;
  const void *rec = PtrFromWord(GetWordAt(entry, TAPTABLE_DIRRECORD));
  if (!rec) return 0;
  const char *text = (const char *)PtrFromWord(GetWordAt(rec, DIRRECORD_PATH));
  // The prefix is skipped by length, not compared; a shorter text yields 0 with dst left empty.
  if (!text || strlen(text) < BOX_DISK_LEN) return 0;
  const char *tail = text + BOX_DISK_LEN;
  size_t len = strlen(tail);
  if (len + 1 > size) return -1;
  memcpy(dst, tail, len + 1);
  return 0;
}
