// Language strings: the texts shown on screen, loaded once from a language file
// in the ini store's format (keys "<language>_<number>", e.g. "de_007") for the
// receiver's menu language with a fallback language, and handed out by number.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- limits
constexpr dword LANG_MAX_STRINGS = 999999;  // highest count LangLoadStrings accepts
constexpr size_t LANG_VALUE_SIZE = 512;     // a value holds at most 511 characters
constexpr int LANG_NR_LANGUAGES = 20;       // menu language numbers 0..19 have a code

// ---------------------------------------------------------------- state
extern char *LangStrings;      // all strings back to back, each NUL-terminated
extern dword *LangStringPtr;   // offset of each string into LangStrings
extern dword LangNrStrings;    // number of strings loaded, 0 when none

// ---------------------------------------------------------------- loading
// Loads NrStrings strings (numbers 0 .. NrStrings - 1) from LangFile, searched
// as the ini store searches (AppName below /ProgramFiles/Settings, may be
// null), for the menu language (TAP_GetSystemVar(SYSVAR_OsdLan)); a missing or
// empty string is taken from FallbackLang (below 0: none); "\r" and "\n" in a
// value become CR and LF. Returns the file's location code (2-5), 0 on failure
// (missing file, menu language without code, FallbackLang 20 or more, count
// above 999999, no memory), when nothing is loaded. Strings loaded before are
// unloaded first; a caller's open ini store and the current directory survive.
dword LangLoadStrings(const char *LangFile, dword NrStrings, int FallbackLang, const char *AppName);
// The same from the ini store that is open now (its text as read from a
// language file); 1 when loaded, 0 as above or when no store is open.
int LangLoadFromStore(dword NrStrings, int FallbackLang);
// The same two for a language chosen by the caller instead of the menu
// language (a firmware language number, 0..19).
dword LangLoadStringsFor(int Language, const char *LangFile, dword NrStrings, int FallbackLang,
                         const char *AppName);
int LangLoadFromStoreFor(int Language, dword NrStrings, int FallbackLang);
// Frees the strings; LangGetString then gives "" for every number.
void LangUnloadStrings(void);

// ---------------------------------------------------------------- lookup
// The string of that number; "" when nothing is loaded or the number is not
// below LangNrStrings. Valid until the strings are unloaded.
const char *LangGetString(dword StringID);
// ISO 639-1 code of a firmware language number ("en" for 0, ... "bg" for 19);
// null for other numbers.
const char *iso639_1(int OSDLan);
