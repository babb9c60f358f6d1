// Finds a free name for a file by trying its plain name, then "-2", "-3", ...
#include <stdio.h>
#include <string.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"

// Rewrites FileName in place with the first name under which nothing exists
// (not even a dangling link, which a rename could not take without replacing it):
// the name without number suffix, then the counter from 2 (or from the number
// the name carried) upwards; a header or nav name yields its recording's name.
// Only the name itself is tested. The buffer must have room for the suffix.
// Null or empty names are left alone.
void MakeUniqueFileName(char *FileName) {
  if (!FileName || !FileName[0]) return;
  char path[HDD_PATH_SIZE], name[HDD_NAME_SIZE], ext[HDD_NAME_SIZE];
  int index = 0, isRec = 0, isDel = 0;
  name[0] = '\0';
  SeparateFileNameComponents(FileName, path, name, ext, &index, &isRec, &isDel);
  const char *marker = isDel ? ".del" : "";
  int counter = index ? index : 2;

  char cand[HDD_PATH_SIZE];
  int n = snprintf(cand, sizeof cand, "%s%s%s%s", path, name, ext, marker);
  if (n <= 0 || (size_t)n >= sizeof cand) return;
  while (HDD_Exist(cand) || HDD_EntryExists(cand)) {
    n = snprintf(cand, sizeof cand, "%s%s-%d%s%s", path, name, counter, ext, marker);
    if (n <= 0 || (size_t)n >= sizeof cand) return;
    counter++;
  }
  memcpy(FileName, cand, strlen(cand) + 1);
}
