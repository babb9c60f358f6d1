// Tells whether a file is being played back or recorded into, so that it is
// never renamed or moved from under the firmware.
#include <string.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"
#include "lib/path/path.h"
#include "lib/recheader/recheader.h"
#include "lib/text/text.h"

// Drops a trailing ".inf" (and with alsoNav a ".nav") from path.
static void DropSidecarEnding(char *path, int alsoNav) {
  if (StringEndsWith(path, ".inf") || (alsoNav && StringEndsWith(path, ".nav")))
    path[strlen(path) - 4] = '\0';
}

// 0 not in use; 1 played back; 2 played back in play mode 5; 3 + s recorded
// into by slot s. A header name stands for its recording. 0 for empty names.
int HDD_isFileInUse(const char *FileName) {
  if (!FileName || !FileName[0]) return 0;
  char abs[HDD_PATH_SIZE];
  ConvertPathType(FileName, abs, PATH_KIND_LINUX_FILE);
  if (!abs[0]) return 0;
  DropSidecarEnding(abs, 0);

  char other[HDD_PATH_SIZE];
  TYPE_PlayInfo play;
  memset(&play, 0, sizeof play);
  if (TAP_Hdd_GetPlayInfo(&play)) {
    byte mode = play.bytes[PLAYINFO_MODE];
    TYPE_File *file = (TYPE_File *)PtrFromWord(GetWordAt(play.bytes, PLAYINFO_FILE));
    if (mode != 0 && GetWordAt(play.bytes, PLAYINFO_ACTIVE) != 0 && file &&
        HDD_GetAbsolutePathByTypeFile(file, other)) {
      DropSidecarEnding(other, 1);
      if (strcmp(other, abs) == 0) return mode == 5 ? 2 : 1;
    }
  }

  dword slots = HDD_NumberOfRECSlots();
  for (dword s = 0; s < slots; s++) {
    void *rec = nullptr;
    if (HDD_GetRecSlotFiles((byte)s, &rec, nullptr, nullptr) && rec &&
        HDD_GetAbsolutePathByTypeFile((TYPE_File *)rec, other) && strcmp(other, abs) == 0)
      return 3 + (int)s;
  }
  return 0;
}
