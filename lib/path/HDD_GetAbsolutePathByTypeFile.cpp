// The absolute path behind a firmware file handle.
#include <string.h>

#include "lib/path/path.h"

// Copies the handle's path text (cut to PATH_MAX_BOX - 1 bytes) into
// destination, emptied first; 1 on success, 0 for a null handle, destination,
// record or path.
int HDD_GetAbsolutePathByTypeFile(TYPE_File *file, char *destination) {
  if (!destination) return 0;
  destination[0] = '\0';
  if (!file) return 0;
  const void *rec = PtrFromWord(GetWordAt(file, TYPEFILE_PATHRECORD_OFFSET));
  if (!rec) return 0;
  const char *path = (const char *)PtrFromWord(GetWordAt(rec, PATHRECORD_PATH_OFFSET));
  if (!path) return 0;
  size_t n = strnlen(path, PATH_MAX_BOX - 1);
  memcpy(destination, path, n);
  destination[n] = '\0';
  return 1;
}
