// Loads the language strings of the menu language from the open ini store.
#include "lib/lang/lang.h"

int LangLoadFromStore(dword NrStrings, int FallbackLang) {
  return LangLoadFromStoreFor((int)TAP_GetSystemVar(SYSVAR_OsdLan), NrStrings, FallbackLang);
}
