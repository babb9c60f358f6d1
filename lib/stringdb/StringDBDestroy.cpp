// Ends a string list.
#include "lib/stringdb/stringdb.h"

// Frees the buffer and leaves an empty list of size 0; 1 unless List is null.
int StringDBDestroy(StringDB *List) {
  if (!List) return 0;
  if (List->DB) TAP_MemFree(List->DB);
  return StringDBInit(List, 0);
}
