// The message window in its standard look: centred, large font, two lines.
#include "lib/osdmenu/osdmenu_impl.h"

void ShowMessageWin(const char *title, const char *lpMessage1, const char *lpMessage2, dword dwDelay) {
  char *content[4] = {(char *)title, (char *)lpMessage1, (char *)lpMessage2, nullptr};
  // A missing first line ends the list there.
  if (lpMessage1 == nullptr) content[2] = nullptr;
  ShowMessageWindow(content, OSD_SCREEN_W, OSD_SCREEN_H, 2, ALIGN_CENTER, 0xFF9C9C9C, 0xFFFFFF52, 0xFFE6FFE6,
                    0xFF192952, dwDelay);
}
