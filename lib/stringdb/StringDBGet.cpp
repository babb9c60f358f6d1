// Looks up a string of a string list by its offset.
#include "lib/stringdb/stringdb.h"

// Buffer start + Offset; null for a null list, a list without buffer or an
// offset outside the buffer.
char *StringDBGet(StringDB *List, dword Offset) {
  if (!List || !List->DB || Offset >= List->DBSize) return nullptr;
  return List->DB + Offset;
}
