// Loads the language strings of a given language from the open ini store.
#include "lib/lang/lang.h"

#include <stdio.h>
#include <string.h>

#include "lib/ini/ini.h"

// Replaces each backslash-r by CR and each backslash-n by LF in place; every
// other character, a backslash before another character included, stays.
static void Unescape(char *text) {
  char *out = text;
  for (const char *in = text; *in; in++) {
    if (in[0] == '\\' && (in[1] == 'r' || in[1] == 'n')) {
      *out++ = in[1] == 'r' ? '\r' : '\n';
      in++;
    } else {
      *out++ = *in;
    }
  }
  *out = '\0';
}

// The unescaped string number nr: the language's entry, or the fallback
// language's when that is empty and a fallback is given.
static void ReadString(dword nr, const char *language, const char *fallback, char *text) {
  char key[32];
  snprintf(key, sizeof key, "%s_%3.3u", language, (unsigned)nr);
  INIGetString(key, text, "", LANG_VALUE_SIZE);
  if (!text[0] && fallback) {
    snprintf(key, sizeof key, "%s_%3.3u", fallback, (unsigned)nr);
    INIGetString(key, text, "", LANG_VALUE_SIZE);
  }
  Unescape(text);
}

// Two passes over the store's text: the sizes, then the texts. Returns 1 when
// the strings are loaded, 0 (nothing loaded) for no open store, a count above
// the limit, a language or fallback language without code, or no memory.
int LangLoadFromStoreFor(int Language, dword NrStrings, int FallbackLang) {
  LangUnloadStrings();
  const char *language = iso639_1(Language);
  if (!INIBuffer || NrStrings > LANG_MAX_STRINGS || !language || FallbackLang >= LANG_NR_LANGUAGES)
    return 0;
  const char *fallback = FallbackLang >= 0 ? iso639_1(FallbackLang) : nullptr;

  // Four bytes more than needed: no zero-byte allocations for a count of 0.
  dword *offsets = (dword *)TAP_MemAlloc(NrStrings * 4 + 4);
  if (!offsets) return 0;
  TAP_MemSet(offsets, 0, NrStrings * 4 + 4);
  char text[LANG_VALUE_SIZE];
  uint64_t total = 0;
  for (dword i = 0; i < NrStrings; i++) {
    offsets[i] = (dword)total;
    ReadString(i, language, fallback, text);
    total += strlen(text) + 1;
  }
  char *strings = total < 0xFFFFFFFFull ? (char *)TAP_MemAlloc((dword)total + 1) : nullptr;
  if (!strings) {
    TAP_MemFree(offsets);
    return 0;
  }
  TAP_MemSet(strings, 0, (dword)total + 1);
  for (dword i = 0; i < NrStrings; i++) {
    ReadString(i, language, fallback, text);
    size_t room = (size_t)(total - offsets[i]);
    size_t n = strlen(text) + 1;
    memcpy(strings + offsets[i], text, n < room ? n : room);
  }
  LangStrings = strings;
  LangStringPtr = offsets;
  LangNrStrings = NrStrings;
  return 1;
}
