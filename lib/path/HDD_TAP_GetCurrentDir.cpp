// The application's current TAP folder, read from the firmware's TAP table.
#include "lib/path/path_impl.h"

// "/DataFiles" (no trailing '/', "" at the disk root) into destination; 0 on
// success, -3 without the TAP table (destination emptied). A folder longer than
// a path buffer is reported as empty rather than cut.
int HDD_TAP_GetCurrentDir(char *destination) {
  int r = PathCurrentDir(destination, destination ? PATH_MAX_BOX : 0);
  return r == -1 ? 0 : r;
}
