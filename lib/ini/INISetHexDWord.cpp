// Stores an unsigned hexadecimal value in the ini store.
#include "lib/ini/ini.h"

// Sets Key to Value as eight lower-case, zero-filled hexadecimal digits; see
// INISetString.
void INISetHexDWord(const char *Key, dword Value) {
  char text[16];
  TAP_SPrint(text, "%08x", Value);
  INISetString(Key, text);
}
