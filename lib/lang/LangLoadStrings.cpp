// Loads the language strings of the menu language from a language file.
#include "lib/lang/lang.h"

dword LangLoadStrings(const char *LangFile, dword NrStrings, int FallbackLang, const char *AppName) {
  return LangLoadStringsFor((int)TAP_GetSystemVar(SYSVAR_OsdLan), LangFile, NrStrings, FallbackLang, AppName);
}
