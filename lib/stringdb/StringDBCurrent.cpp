// Where the cursor of a string list stands.
#include "lib/stringdb/stringdb.h"

// Offset of the cursor from the buffer start; 0 for a null list or one without
// buffer.
dword StringDBCurrent(StringDB *List) {
  if (!List || !List->DB) return 0;
  return (dword)(List->DBPtr - List->DB);
}
