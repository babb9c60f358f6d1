// Loads the language strings of a given language from a language file.
#include "lib/lang/lang.h"

#include "lib/ini/ini.h"
#include "lib/path/path.h"

// Loads NrStrings strings of Language from the file through the ini store.
// Returns the file's location code (2-5), 0 on any failure, when nothing is
// loaded. The caller's ini store and the TAP current directory are kept.
dword LangLoadStringsFor(int Language, const char *LangFile, dword NrStrings, int FallbackLang,
                         const char *AppName) {
  LangUnloadStrings();

  if (NrStrings > LANG_MAX_STRINGS || !iso639_1(Language) || FallbackLang >= LANG_NR_LANGUAGES) return 0;

  char *savedBuffer = INIBuffer;
  dword savedSize = BufferSize;
  int savedIsNew = INIStoreIsNew;
  int pushed = HDD_TAP_PushDir();
  dword result = 0;

  dword location = INIOpenFile(LangFile, AppName);
  if (location > INILOCATION_NewFile && LangLoadFromStoreFor(Language, NrStrings, FallbackLang))
    result = location;
  INICloseFile();

  INIBuffer = savedBuffer;
  BufferSize = savedSize;
  INIStoreIsNew = savedIsNew;
  if (pushed) HDD_TAP_PopDir();
  return result;
}
