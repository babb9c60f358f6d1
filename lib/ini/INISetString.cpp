// Changes or adds one entry of the ini store in place in its raw text.
#include "lib/ini/ini.h"

#include <string.h>

#include "lib/ini/ini_impl.h"

// Replaces the value of the first non-comment occurrence of Key, writing Key in
// the caller's spelling (cut to INI_KEY_MAX), or appends "Key=Value\r\n". The
// capacity grows at most once (next multiple of 1024); a text that still does
// not fit, a failed allocation, a null pointer or no open store change nothing.
// Value may point into the store's own text.
void INISetString(const char *Key, const char *Value) {
  if (!Key || !Value || !INIBuffer || BufferSize == 0) return;

  char search[INI_SEARCH_MAX + 1];
  size_t sl = INIMakeSearchText(Key, search);
  size_t textLen = strnlen(INIBuffer, BufferSize - 1);
  size_t valueLen = strlen(Value);

  char *start = nullptr, *end = nullptr;
  INIFindStartEnd(search, &start, &end, BufferSize);

  if (start) {
    // before the key | key= | value | everything from the old line end on
    size_t prefixLen = (size_t)(start - INIBuffer);
    const char *rest = end ? end + 1 : INIBuffer + textLen;
    size_t restLen = textLen - (size_t)(rest - INIBuffer);
    uint64_t needed = (uint64_t)prefixLen + sl + valueLen + restLen + 2;
    dword capacity = BufferSize;
    if (capacity < needed) {
      capacity = INIGrowCapacity(capacity);
      if (capacity < needed) return;
    }
    char *text = (char *)TAP_MemAlloc(capacity);
    if (!text) return;
    TAP_MemSet(text, 0, capacity);
    char *p = text;
    memcpy(p, INIBuffer, prefixLen);
    p += prefixLen;
    memcpy(p, search, sl);
    p += sl;
    memcpy(p, Value, valueLen);
    p += valueLen;
    memcpy(p, rest, restLen);
    TAP_MemFree(INIBuffer);
    INIBuffer = text;
    BufferSize = capacity;
    return;
  }

  uint64_t needed = (uint64_t)textLen + sl + valueLen + 3;
  char *text = INIBuffer;
  dword capacity = BufferSize;
  if (capacity < needed) {
    capacity = INIGrowCapacity(capacity);
    if (capacity < needed) return;
    text = (char *)TAP_MemAlloc(capacity);
    if (!text) return;
    TAP_MemSet(text, 0, capacity);
    memcpy(text, INIBuffer, textLen);
  }
  char *p = text + textLen;
  memcpy(p, search, sl);
  p += sl;
  memmove(p, Value, valueLen);
  p += valueLen;
  p[0] = '\r';
  p[1] = '\n';
  p[2] = '\0';
  if (text != INIBuffer) {
    TAP_MemFree(INIBuffer);
    INIBuffer = text;
    BufferSize = capacity;
  }
}
