// Whether the OSD map knows a region of non-zero size.
#include "lib/osdmenu/osdmenu_impl.h"

int isOSDRegionAlive(word Region) { return GetOSDRegionWidth(Region) != 0 && GetOSDRegionHeight(Region) != 0; }
