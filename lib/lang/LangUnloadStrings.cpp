// Releases the language strings.
#include "lib/lang/lang.h"

// Frees both blocks; afterwards nothing is loaded. Harmless when nothing is.
void LangUnloadStrings(void) {
  if (LangStrings) TAP_MemFree(LangStrings);
  if (LangStringPtr) TAP_MemFree(LangStringPtr);
  LangStrings = nullptr;
  LangStringPtr = nullptr;
  LangNrStrings = 0;
}
