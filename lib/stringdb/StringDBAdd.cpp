// Adds a string to a string list unless it is there already.
#include "lib/stringdb/stringdb.h"

#include <string.h>

// Returns the offset of Text in the list, storing it first when no equal
// string is present. When the buffer lacks room for the text, its terminator
// and the zero byte behind the last string, it grows: an empty list to twice
// the text's length (at least length + 2), otherwise in steps of 4096 bytes;
// cursor and end keep their offsets. Text may point into the list itself.
// 0 for a null list or text, or when memory is short (0 is also the offset of
// the first string).
dword StringDBAdd(StringDB *List, const char *Text) {
  if (!List || !Text) return 0;

  for (char *p = List->DB; p && p < List->DBEnd; p += strlen(p) + 1)
    if (strcmp(p, Text) == 0) return (dword)(p - List->DB);

  uint64_t used = List->DB ? (uint64_t)(List->DBEnd - List->DB) : 0;
  uint64_t length = strlen(Text);
  uint64_t needed = used + length + 2;
  if (List->DBSize < needed) {
    uint64_t size;
    if (used == 0) {
      size = length * 2;
      if (size < length + 2) size = length + 2;
    } else {
      size = (uint64_t)List->DBSize + STRINGDB_GROW_STEP;
      while (size < needed) size += STRINGDB_GROW_STEP;
    }
    if (size > 0xFFFFFFFFull) return 0;
    char *grown = (char *)TAP_MemAlloc((dword)size);
    if (!grown) return 0;
    TAP_MemSet(grown, 0, (dword)size);
    char *old = List->DB;
    if (old) TAP_MemCpy(grown, old, List->DBSize);
    // Copy the text before the old buffer is released, in case it lies there.
    memcpy(grown + used, Text, length + 1);
    List->DBPtr = grown + (old ? List->DBPtr - old : 0);
    List->DBEnd = grown + used + length + 1;
    List->DB = grown;
    List->DBSize = (dword)size;
    if (old) TAP_MemFree(old);
    return (dword)used;
  }

  memmove(List->DBEnd, Text, length + 1);
  List->DBEnd += length + 1;
  return (dword)used;
}
