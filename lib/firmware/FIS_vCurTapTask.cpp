// Address of the firmware's current-task record (first word: table index), null when unknown.
#include "lib/firmware/firmware_impl.h"

void *FIS_vCurTapTask(void) { return FirmwareResolveCached(&FIS_CacheCurTapTask, FWSYM_curTapTask); }
