// Whether a repaired file name may replace the old one.
#include <limits.h>
#include <string.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"
#include "lib/recheader/recheader.h"

// Bytes a sidecar's name may have beyond its recording's (".cut.bak" in place
// of ".ts" is 5; ".inf" and ".nav" behind the name are 4).
static constexpr size_t kSidecarGrowth = 8;

// A repair never makes an empty name, "." or "..", a hidden name (leading
// dot) out of a visible one, or a recording into something that is no
// recording of the same kind: the firmware would no longer list it, and its
// sidecars would be taken for orphans and removed. Nor does it give a file the
// name of the firmware's temporary recording, which the firmware takes for its
// own, make a recording of another file, or a name (UTF-8 may double it) so
// long that the file system refuses it or its sidecars' names, which would
// part the recording from them.
int HDD_isAcceptableRepair(const char *OldName, const char *NewName) {
  if (!NewName[0] || strcmp(NewName, ".") == 0 || strcmp(NewName, "..") == 0) return 0;
  if (NewName[0] == '.' && OldName[0] != '.') return 0;
  if (strncmp(NewName, HDD_TEMP_REC_PREFIX, sizeof HDD_TEMP_REC_PREFIX - 1) == 0) return 0;
  if (HDD_isRecFileName(OldName) != HDD_isRecFileName(NewName)) return 0;
  if (strlen(NewName) > NAME_MAX) return 0;
  if (!HDD_isRecFileName(OldName)) return 1;
  if (strlen(NewName) + kSidecarGrowth > NAME_MAX) return 0;
  const char *oldExt = strrchr(OldName, '.'), *newExt = strrchr(NewName, '.');
  return newExt && newExt != NewName && strcmp(oldExt, newExt) == 0 ? 1 : 0;
}
