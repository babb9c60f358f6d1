// The one global ini store: its text and its capacity.
#include "lib/ini/ini.h"

char *INIBuffer = nullptr;
dword BufferSize = 0;
