// TAP_Osd_FillBox with a warning for a rectangle outside its region.
#include "lib/osdmenu/osdmenu_impl.h"
#include "lib/trace/trace.h"

// Checks only when Comment is given, and fills with the unchanged arguments even after a warning.
int TAP_Osd_FillBox_Chk(const char *Comment, word rgn, dword x, dword y, dword w, dword h, dword color) {
  if (Comment) {
    dword rw = GetOSDRegionWidth(rgn), rh = GetOSDRegionHeight(rgn);
    // Such a region has a width or height of 0, so x or y is reported as out of range as well.
    if (!isOSDRegionAlive(rgn))
      LogEntryKWLibPrintf(1, "TAP_Osd_FillBox_Chk Warning: rgn(%d) points to an undefined region @ %s", (int)rgn, Comment);
    if (x >= rw) LogEntryKWLibPrintf(1, "TAP_Osd_FillBox_Chk Warning: x(%d) out of range @ %s", (int)x, Comment);
    if (y >= rh) LogEntryKWLibPrintf(1, "TAP_Osd_FillBox_Chk Warning: y(%d) out of range @ %s", (int)y, Comment);
    // In a region 200 wide, x 5 with w 190 ends at 195 and logs nothing.
    if (x + w > rw)
      LogEntryKWLibPrintf(1, "TAP_Osd_FillBox_Chk Warning: x(%d) + w(%d) out of range @ %s", (int)x, (int)w, Comment);
    if (y + h > rh)
      LogEntryKWLibPrintf(1, "TAP_Osd_FillBox_Chk Warning: y(%d) + h(%d) out of range @ %s", (int)y, (int)h, Comment);
  }
  return TAP_Osd_FillBox(rgn, x, y, w, h, color);
}
