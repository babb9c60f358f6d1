// TAP_Osd_Create with a warning for a region that leaves the screen.
#include "lib/osdmenu/osdmenu_impl.h"
#include "lib/trace/trace.h"

// Checks the position and the far edges against the screen, then passes the arguments on
// unchanged. The caller must still test the result, as ShowMessageWindow does with its test for 0
// or less.
int TAP_Osd_Create_Chk(const char *Comment, dword x, dword y, dword w, dword h, byte lPlane,
                       dword lOsdFlag) {
  if (Comment) {
    if (x >= (dword)OSD_SCREEN_W) LogEntryKWLibPrintf(1, "TAP_Osd_Create_Chk Warning: x(%d) out of range @ %s", (int)x, Comment);
    if (y >= (dword)OSD_SCREEN_H) LogEntryKWLibPrintf(1, "TAP_Osd_Create_Chk Warning: y(%d) out of range @ %s", (int)y, Comment);
    // x 700 with w 20 ends at 720 and passes; w 21 is logged.
    if (x + w > (dword)OSD_SCREEN_W)
      LogEntryKWLibPrintf(1, "TAP_Osd_Create_Chk Warning: x(%d) + w(%d) out of range @ %s", (int)x, (int)w, Comment);
    if (y + h > (dword)OSD_SCREEN_H)
      LogEntryKWLibPrintf(1, "TAP_Osd_Create_Chk Warning: y(%d) + h(%d) out of range @ %s", (int)y, (int)h, Comment);
  }
  int rgn = TAP_Osd_Create(x, y, w, h, lPlane, lOsdFlag);
  if (Comment && rgn < OSD_FIRST_REGION)
    LogEntryKWLibPrintf(1, "TAP_Osd_Create_Chk Warning: TAP_Osd_Create() returned %d @ %s", rgn, Comment);
  return rgn;
}
