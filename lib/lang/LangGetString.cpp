// Hands out a loaded language string.
#include "lib/lang/lang.h"

// The string of that number; "" when nothing is loaded or the number is not
// below LangNrStrings.
const char *LangGetString(dword StringID) {
  if (!LangStrings || !LangStringPtr || StringID >= LangNrStrings) return "";
  return LangStrings + LangStringPtr[StringID];
}
