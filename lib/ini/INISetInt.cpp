// Stores a signed decimal value in the ini store.
#include "lib/ini/ini.h"

// Sets Key to Value formatted with "%d"; see INISetString.
void INISetInt(const char *Key, int Value) {
  char text[16];
  TAP_SPrint(text, "%d", Value);
  INISetString(Key, text);
}
