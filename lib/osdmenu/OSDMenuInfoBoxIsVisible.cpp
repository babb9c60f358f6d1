// Whether the information box is on screen.
#include "lib/osdmenu/osdmenu_impl.h"

int OSDMenuInfoBoxIsVisible(void) { return InfoBoxOSDRgn != 0; }
