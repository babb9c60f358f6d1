// A framed window of a title and text lines in the platform's font, for
// messages that must not depend on font files. Drawn off screen, then copied
// to a visible region.
#include "lib/osdmenu/osdmenu_impl.h"

// Measures the title and lines first, because the size of both regions depends on them, then draws
// and shows the result. The visible region is kept in kwl_rgn, so at most one message window is
// held at a time. With a delay the call blocks for that time and closes the window itself.
void ShowMessageWindow(char **content, dword pos_x, dword pos_y, byte fntSize, byte align,
                       dword bdcolor, dword titlecolor, dword msgcolor, dword bgcolor, dword delay) {
  static const int kLineH[3] = {19, 22, 26};
  static const int kMargin[3] = {14, 16, 20};
  if (content == nullptr) return;
  if (fntSize > 2) fntSize = 2;
  const int lineH = kLineH[fntSize], margin = kMargin[fntSize];
  const bool centreX = pos_x >= (dword)OSD_SCREEN_W, centreY = pos_y >= (dword)OSD_SCREEN_H;

  const char *title = content[0];
  // With neither title nor lines, an empty title still gives a window one line high and a margin
  // wide.
  if (title == nullptr && content[1] == nullptr) title = "";
  int w = 0, h = 10, titleH = 0;
  if (title) {
    w = TAP_Osd_GetW(title, 0, fntSize) + margin;
    h = lineH + 10;
    titleH = lineH;
  }
  int lines = 0;
  for (char **p = content + 1; *p; p++) {
    // Lines that would reach the bottom of the screen are dropped. Centred at size 2 with a title,
    // h starts at 36 and stops at 556 after 20 lines, since another 26 gives 582.
    int limit = centreY ? h + lineH : (int)pos_y + h + lineH;
    if (limit >= OSD_SCREEN_H) break;
    int lw = TAP_Osd_GetW(*p, 0, fntSize) + margin;
    if (lw > w) w = lw;
    h += lineH;
    lines++;
  }
  int x, y;
  if (centreX) {
    if (w > OSD_SCREEN_W) w = OSD_SCREEN_W;
    x = (OSD_SCREEN_W - w) / 2;
  } else {
    x = (int)pos_x;
    if (w > OSD_SCREEN_W - x) w = OSD_SCREEN_W - x;
  }
  y = centreY ? (OSD_SCREEN_H - h) / 2 : (int)pos_y;
  if (w <= 0) return;

  int mem = TAP_Osd_Create_Chk("ShowMessageWindow A", 0, 0, (dword)w, (dword)h, 0, OSD_FLAG_MEMRGN);
  if (mem <= 0) return;
  const int inset = margin / 4;
  TAP_Osd_FillBox((word)mem, 0, 0, (dword)w, (dword)h, bdcolor);
  // Leaves a frame of bdcolor around the inside: margin 20 gives an inset of 5 pixels.
  TAP_Osd_FillBox_Chk("ShowMessageWindow B", (word)mem, (dword)inset, (dword)inset, (dword)(w - 2 * inset),
                      (dword)(h - 2 * inset), bgcolor);
  if (title && title[0]) {
    TAP_Osd_PutS((word)mem, (dword)inset, 5, (dword)(w - inset), title, titlecolor, 0, 0, fntSize, 0,
                 ALIGN_CENTER);
  }
  const int textX = align == ALIGN_CENTER ? inset : margin / 2;
  for (int k = 0; k < lines; k++) {
    // An empty line draws nothing but keeps its height, so it works as a spacer.
    if (content[1 + k][0] == '\0') continue;
    TAP_Osd_PutS((word)mem, (dword)textX, (dword)(5 + titleH + k * lineH), (dword)(w - inset), content[1 + k],
                 msgcolor, 0, 0, fntSize, 0, align);
  }

  // The previous window stays up until the new one is fully drawn in mem.
  if (kwl_rgn) TAP_Osd_Delete(kwl_rgn);
  kwl_rgn = 0;
  int rgn = TAP_Osd_Create_Chk("ShowMessageWindow B", (dword)x, (dword)y, (dword)w, (dword)h, 0, 0);
  if (rgn > 0) {
    kwl_rgn = (word)rgn;
    TAP_Osd_Copy_Chk("ShowMessageWindow A", (word)mem, kwl_rgn, 0, 0, (dword)w, (dword)h, 0, 0, false);
  }
  // Reached whether or not the visible region was created, so mem is released either way.
  TAP_Osd_Delete((word)mem);
  TAP_Osd_Sync();
  if (delay) {
    TAP_Delay(delay);
    EndMessageWin();
  }
}
