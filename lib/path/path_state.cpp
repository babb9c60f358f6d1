// State of the path family: the directory stack, this application's TAP table
// index and the learned success value of the firmware's change-directory call.
#include "lib/path/path_impl.h"

char TAPDirStack[TAPDIRSTACK_ENTRIES][TAPDIRSTACK_ENTRY_SIZE];
int TAPDirStackDepth = -1;
int TAP_TableIndex = -1;
dword ChDirSuccessful = 0;
int ReturnTypeToBeChecked = 1;
