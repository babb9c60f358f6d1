// Reads an unsigned hexadecimal value from the ini store.
#include "lib/ini/ini.h"

#include "lib/ini/ini_impl.h"

// The hexadecimal value of Key (no prefix, either letter case) clamped unsigned
// to [MinValue, MaxValue]. DefaultValue (unclamped) when the key is missing,
// its value empty, or one of its first 8 characters is not a hexadecimal digit.
// 0 for a null Key.
dword INIGetHexDWord(const char *Key, dword DefaultValue, dword MinValue, dword MaxValue) {
  if (!Key) return 0;

  char search[INI_SEARCH_MAX + 1];
  size_t sl = INIMakeSearchText(Key, search);
  char *start = nullptr, *end = nullptr;
  INIFindStartEnd(search, &start, &end, (dword)(sl + 8));
  if (!start || !end) return DefaultValue;
  const char *value = start + sl;
  if (end < value) return DefaultValue;

  for (const char *p = value; p <= end; p++) {
    char c = *p;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) continue;
    return DefaultValue;
  }

  dword result = INIStrToU32(value, 16);
  if (result < MinValue) result = MinValue;
  if (result > MaxValue) result = MaxValue;
  return result;
}
