// Reads a text value from the ini store.
#include "lib/ini/ini.h"

#include <string.h>

#include "lib/ini/ini_impl.h"

// Copies the value of Key, or DefaultValue when the key is missing or its value
// empty, into Value (at most MaxLength - 1 characters, always terminated).
// DefaultValue may be Value itself. 0 with Value untouched for a null pointer
// or MaxLength 0, else 1.
int INIGetString(const char *Key, char *Value, const char *DefaultValue, dword MaxLength) {
  if (!Key || !Value || !DefaultValue || MaxLength == 0) return 0;

  char search[INI_SEARCH_MAX + 1];
  size_t sl = INIMakeSearchText(Key, search);
  uint64_t limit = (uint64_t)sl + MaxLength - 1;
  if (limit > 0xFFFFFFFFull) limit = 0xFFFFFFFFull;

  char *start = nullptr, *end = nullptr;
  INIFindStartEnd(search, &start, &end, (dword)limit);
  if (start && end && end >= start + sl) {
    size_t n = (size_t)(end - (start + sl)) + 1;
    if (n > MaxLength - 1) n = MaxLength - 1;
    memmove(Value, start + sl, n);
    Value[n] = '\0';
    return 1;
  }
  size_t n = strnlen(DefaultValue, MaxLength - 1);
  memmove(Value, DefaultValue, n);
  Value[n] = '\0';
  return 1;
}
