// Shows or refreshes the centred information box: title line and up to a
// screen of text lines, closing by itself after its timeout.
#include "lib/osdmenu/osdmenu_impl.h"

void OSDMenuInfoBoxShow(const char *Title, const char *Text, dword Timeout) {
  const int w = _InfoBox_Gd.width, h = _InfoBox_Gd.height;
  if (InfoBoxOSDRgn == 0) {
    int x = (OSD_SCREEN_W - w) / 2, y = (OSD_SCREEN_H - h) / 2;
    if (OSDRgn) {
      InfoBoxSaveArea = TAP_Osd_SaveBox(OSDRgn, (dword)x, (dword)y, (dword)w, (dword)h);
      InfoBoxSaveAreaX = x;
      InfoBoxSaveAreaY = y;
    }
    int rgn = TAP_Osd_Create((dword)x, (dword)y, (dword)w, (dword)h, 0, 0);
    if (rgn <= 0) {
      if (InfoBoxSaveArea) TAP_MemFree(InfoBoxSaveArea);
      InfoBoxSaveArea = nullptr;
      return;
    }
    InfoBoxOSDRgn = (word)rgn;
    // The first element to open takes the screen from the firmware, the last
    // to close gives it back.
    if (OSDRgn == 0) TAP_ExitNormal();
    OSDMenuLoadStdFonts();
  }
  TAP_Osd_PutGd(InfoBoxOSDRgn, 0, 0, &_InfoBox_Gd, false);
  if (Title) OSDMenuPutS(InfoBoxOSDRgn, 0, 10, (dword)w, Title, OSDMENU_INFOBOX_TITLE_COLOR, 0, 14, 1, ALIGN_CENTER);

  // Lines end at every CR or LF; a break at the very end opens no new line.
  char text[OSDMENU_TEXT];
  OSDMenuCopyText(text, Text, sizeof text);
  const char *line[OSDMENU_TEXT];
  int n = 0;
  if (text[0]) {
    line[n++] = text;
    for (char *p = text; *p; p++) {
      if (*p != '\r' && *p != '\n') continue;
      *p = '\0';
      if (p[1]) line[n++] = p + 1;
    }
  }
  for (int k = 0; k < n; k++) {
    int y = 109 - 10 * n + 20 * k;
    // Lines that would start above the box or below it are left out.
    if (y < 3 || y >= h) continue;
    OSDMenuPutS(InfoBoxOSDRgn, 0, (dword)y, (dword)w, line[k], OSDMENU_INFOBOX_TEXT_COLOR, 0, 14, 1,
                ALIGN_CENTER);
  }
  InfoBoxTimeOut = Timeout ? TAP_GetTick() + Timeout : OSDMENU_NO_TIMEOUT;
  TAP_Osd_Sync();
}
