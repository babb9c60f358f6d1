// Whether a file name is that of a recording.
#include "lib/recheader/recheader.h"
#include "lib/text/text.h"

bool HDD_isRecFileName(const char *Name) {
  if (Name == nullptr || Name[0] == '\0') return false;
  return StringEndsWith(Name, ".rec") || StringEndsWith(Name, ".mpg") || StringEndsWith(Name, ".ts");
}
