// Moves the cursor of a string list on.
#include "lib/stringdb/stringdb.h"

#include <string.h>

// Skips the current string and its terminator and returns the new cursor's
// offset; 0 with the cursor unchanged when it already stands at the end (or
// for a null list or one without buffer).
dword StringDBNext(StringDB *List) {
  if (!List || !List->DB || List->DBPtr >= List->DBEnd) return 0;
  List->DBPtr += strlen(List->DBPtr) + 1;
  return (dword)(List->DBPtr - List->DB);
}
