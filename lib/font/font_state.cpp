// State shared inside the font family.
#include "lib/font/font.h"

byte AlphaLUT[ALPHA_LUT_ENTRIES][3];
