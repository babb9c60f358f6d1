// Tells whether the ini store holds an entry.
#include "lib/ini/ini.h"

#include "lib/ini/ini_impl.h"

// 1 when an open store holds a non-comment occurrence of Key followed by "=",
// else 0 (also for a null Key or no open store).
int INIKeyExists(const char *Key) {
  if (!Key || !INIBuffer) return 0;
  char search[INI_SEARCH_MAX + 1];
  INIMakeSearchText(Key, search);
  char *start = nullptr, *end = nullptr;
  INIFindStartEnd(search, &start, &end, BufferSize);
  return start != nullptr;
}
