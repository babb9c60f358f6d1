// Tells whether the cursor of a string list has reached its end.
#include "lib/stringdb/stringdb.h"

// 1 for a null list, a list without buffer, or a cursor on an empty string.
int StringDBEOF(StringDB *List) {
  if (!List || !List->DB || !List->DBPtr) return 1;
  return List->DBPtr[0] == '\0';
}
