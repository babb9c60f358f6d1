// Cleans a name in place.
#include "lib/text/text.h"

#include <string.h>

// ValidFileName through a 512-byte work buffer, copied back over name; a name
// of 512 bytes or more becomes empty. Nothing for null.
void MakeValidFileName(char *name, int classes) {
  if (!name) return;
  char work[VALID_FILENAME_WORK_SIZE];
  ValidFileName(name, classes, work, sizeof work);
  memcpy(name, work, strlen(work) + 1);
}
