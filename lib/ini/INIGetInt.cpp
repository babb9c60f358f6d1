// Reads a signed decimal value from the ini store.
#include "lib/ini/ini.h"

#include "lib/ini/ini_impl.h"

// The value of Key clamped to [MinValue, MaxValue]. DefaultValue (unclamped)
// when the key is missing, its value empty, or one of its first 11 characters
// is not a decimal digit (a leading '-' followed by more characters is
// allowed). 0 for a null Key. The conversion reads on past those 11 characters
// as long as digits follow, with the box's 32-bit overflow behaviour.
int INIGetInt(const char *Key, int DefaultValue, int MinValue, int MaxValue) {
  if (!Key) return 0;

  char search[INI_SEARCH_MAX + 1];
  size_t sl = INIMakeSearchText(Key, search);
  char *start = nullptr, *end = nullptr;
  INIFindStartEnd(search, &start, &end, (dword)(sl + 11));
  if (!start || !end) return DefaultValue;
  const char *value = start + sl;
  if (end < value) return DefaultValue;

  for (const char *p = value; p <= end; p++) {
    if (*p >= '0' && *p <= '9') continue;
    if (p == value && *p == '-' && p < end) continue;
    return DefaultValue;
  }

  int result = (int)INIStrToU32(value, 10);
  if (result < MinValue) result = MinValue;
  if (result > MaxValue) result = MaxValue;
  return result;
}
