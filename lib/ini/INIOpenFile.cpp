// Reads an ini file into the store.
#include "lib/ini/ini.h"

#include <string.h>

#include "lib/path/path.h"

// Locates FileName as INILocateFile does and reads it whole into a zeroed
// buffer of ((L / 512) + 2) * 512 bytes; an empty text becomes CR LF, a text
// not ending in CR or LF gets CR LF appended. Returns the location code (2-5);
// 1 when no file exists and an empty 512-byte store was created; 0 when the
// file cannot be opened, memory is short or the read fails (a buffer left by a
// failed read stays in the store until INICloseFile). The TAP current
// directory is restored in every case.
dword INIOpenFile(const char *FileName, const char *AppName) {
  int pushed = HDD_TAP_PushDir();
  dword location = INILocateFile(FileName, AppName);
  dword result = INILOCATION_NotFound;
  INIStoreIsNew = 0;

  if (location == INILOCATION_NotFound) {
    INIBuffer = (char *)TAP_MemAlloc(INI_OPEN_GRANULE);
    BufferSize = INIBuffer ? INI_OPEN_GRANULE : 0;
    if (INIBuffer) {
      TAP_MemSet(INIBuffer, 0, INI_OPEN_GRANULE);
      result = INILOCATION_NewFile;
      INIStoreIsNew = 1;
    }
  } else {
    TYPE_File *f = TAP_Hdd_Fopen(FileName);
    if (f) {
      dword length = TAP_Hdd_Flen(f);
      uint64_t capacity = ((uint64_t)(length / INI_OPEN_GRANULE) + 2) * INI_OPEN_GRANULE;
      char *text = capacity <= 0xFFFFFFFFull ? (char *)TAP_MemAlloc((dword)capacity) : nullptr;
      INIBuffer = text;
      BufferSize = text ? (dword)capacity : 0;
      if (text) {
        TAP_MemSet(text, 0, (dword)capacity);
        // A zero-length file reads nothing, which is no failure. A failed read
        // of a non-empty file must not pass as an empty store: saving that
        // would wipe the file.
        int readOk = length == 0 || TAP_Hdd_Fread(text, length, 1, f) == 1;
        // At least 513 zero bytes lie behind the text, so CR LF NUL always fit.
        size_t n = strlen(text);
        if (n == 0 || (text[n - 1] != '\r' && text[n - 1] != '\n')) {
          text[n] = '\r';
          text[n + 1] = '\n';
          text[n + 2] = '\0';
        }
        if (readOk) result = location;
      }
      TAP_Hdd_Fclose(f);
    }
  }

  if (pushed) HDD_TAP_PopDir();
  return result;
}
