// Starts a string list.
#include "lib/stringdb/stringdb.h"

// Allocates and zeroes InitialSize bytes (nothing for 0); cursor and end at
// the buffer start. 1 on success or for size 0. 0 for a null list, or when the
// allocation fails; the list is then empty with size 0, so that no later call
// takes the missing buffer for room.
int StringDBInit(StringDB *List, dword InitialSize) {
  if (!List) return 0;
  List->DBSize = InitialSize;
  List->DB = nullptr;
  if (InitialSize) {
    List->DB = (char *)TAP_MemAlloc(InitialSize);
    if (List->DB) {
      TAP_MemSet(List->DB, 0, InitialSize);
    } else {
      List->DBSize = 0;
    }
  }
  List->DBPtr = List->DB;
  List->DBEnd = List->DB;
  return InitialSize == 0 || List->DB != nullptr;
}
