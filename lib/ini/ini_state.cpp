// The one global ini store: its text, its capacity and whether it came from a file.
#include "lib/ini/ini.h"

char *INIBuffer = nullptr;
dword BufferSize = 0;
int INIStoreIsNew = 0;
