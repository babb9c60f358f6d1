// The selection bar: a 100 x 34 tile kept in an off-screen region and copied
// across the width.
#include "lib/osdmenu/osdmenu_impl.h"

// Builds the tile when OSDMenuLastCursor is non-zero and reuses it until OSDMenuDestroy sets that
// back to 2.
void OSDMenuDrawCursor(dword x, dword y, dword w) {
  if (OSDRgn == 0) return;
  const TYPE_GrData *gd = &_SelectionBar_Blue_100x34_Gd;
  if (OSDMenuLastCursor != 0) {
    if (OSDMenuSelectionBarRgn) TAP_Osd_Delete(OSDMenuSelectionBarRgn);
    OSDMenuSelectionBarRgn = 0;
    int rgn = TAP_Osd_Create(0, 0, gd->width, gd->height, 0, OSD_FLAG_MEMRGN);
    // OSDMenuLastCursor is still non-zero here, so the next call tries again.
    if (rgn <= 0) return;
    OSDMenuSelectionBarRgn = (word)rgn;
    TAP_Osd_PutGd(OSDMenuSelectionBarRgn, 0, 0, gd, false);
    OSDMenuLastCursor = 0;
  }
  const dword tile = OSDMENU_TILE_W;
  dword i = 0;
  for (; i + tile <= w; i += tile) {
    TAP_Osd_Copy(OSDMenuSelectionBarRgn, OSDRgn, 0, 0, tile, gd->height, x + i, y, false);
  }
  // For w = 250 the loop has copied at x and x + 100; this adds 50 pixels at x + 200.
  if (w % tile) TAP_Osd_Copy(OSDMenuSelectionBarRgn, OSDRgn, 0, 0, w % tile, gd->height, x + i, y, false);
}
