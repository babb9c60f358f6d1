// Whether a list menu is on screen.
#include "lib/osdmenu/osdmenu_impl.h"

int OSDMenuIsVisible(void) { return OSDRgn != 0; }
