// The loaded language strings.
#include "lib/lang/lang.h"

char *LangStrings = nullptr;
dword *LangStringPtr = nullptr;
dword LangNrStrings = 0;
