// TAP_Osd_Copy with a warning for a rectangle outside either region.
#include "lib/osdmenu/osdmenu_impl.h"
#include "lib/trace/trace.h"

// Compares the rectangle with the sizes of both regions, then makes the copy with the arguments
// unchanged, so a warning never stops or clips it. A null Comment skips the checks and the logging
// of the result.
int TAP_Osd_Copy_Chk(const char *Comment, word srcRgnNum, word dstRgnNum, dword srcX, dword srcY,
                     dword w, dword h, dword dstX, dword dstY, bool sprite) {
  if (Comment) {
    // Without an OSD map these sizes are 0, and then even srcX 0 is logged.
    dword sw = GetOSDRegionWidth(srcRgnNum), sh = GetOSDRegionHeight(srcRgnNum);
    dword dw = GetOSDRegionWidth(dstRgnNum), dh = GetOSDRegionHeight(dstRgnNum);
    if (srcX >= sw)
      LogEntryKWLibPrintf(1, "TAP_Osd_Copy_Chk Warning: srcX(%d) >= srcRgnW(%d) @ %s", (int)srcX, (int)sw, Comment);
    if (srcY >= sh)
      LogEntryKWLibPrintf(1, "TAP_Osd_Copy_Chk Warning: srcY(%d) >= srcRgnH(%d) @ %s", (int)srcY, (int)sh, Comment);
    // Ending exactly on the edge is allowed: in a region 100 wide, srcX 60 with w 40 passes, while
    // w 50 gives 110 and is logged.
    if (srcX + w > sw)
      LogEntryKWLibPrintf(1, "TAP_Osd_Copy_Chk Warning: (srcX(%d) + w(%d)) > srcRgnW(%d) @ %s", (int)srcX, (int)w,
                          (int)sw, Comment);
    if (srcY + h > sh)
      LogEntryKWLibPrintf(1, "TAP_Osd_Copy_Chk Warning: (srcY(%d) + h(%d)) > srcRgnH(%d) @ %s", (int)srcY, (int)h,
                          (int)sh, Comment);
    // The target start has no check of its own; dstX 720 with w 1 in a region 720 wide gives 721
    // and is caught here.
    if (dstX + w > dw)
      LogEntryKWLibPrintf(1, "TAP_Osd_Copy_Chk Warning: (dstX(%d) + w(%d)) > dstRgnW(%d) @ %s", (int)dstX, (int)w,
                          (int)dw, Comment);
    if (dstY + h > dh)
      LogEntryKWLibPrintf(1, "TAP_Osd_Copy_Chk Warning: (dstY(%d) + h(%d)) > dstRgnH(%d) @ %s", (int)dstY, (int)h,
                          (int)dh, Comment);
  }
  int rc = TAP_Osd_Copy(srcRgnNum, dstRgnNum, srcX, srcY, w, h, dstX, dstY, sprite);
  if (Comment && rc != 0) LogEntryKWLibPrintf(1, "TAP_Osd_Copy_Chk Warning: TAP_Osd_Copy() returned %d @ %s", rc, Comment);
  return rc;
}
