// Helpers of the per-file pipeline. Recordings are recognised by inode, so a
// recording played through its .inf or through a link is still found.
#include "app/Tools.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/InfTools.h"
#include "app/Log.h"
#include "lib/hdd/hdd.h"
#include "lib/recheader/recheader.h"
#include "lib/text/text.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"
#include "platform/tap.h"

#define TRIMWELL_PATH "/mnt/hd/ProgramFiles/Trimwell"
#define AUTODESCRAMBLE_DIR "/mnt/hd/DataFiles/AutoDescramble/"

int isPlayback(const char *path) {
  if (!path || !path[0]) return 0;
  TYPE_PlayInfo play;
  memset(&play, 0, sizeof play);
  if (!TAP_Hdd_GetPlayInfo(&play)) return 0;
  byte mode = play.bytes[PLAYINFO_MODE];
  if (mode != 2 && mode < 5) return 0;
  TYPE_File *file = (TYPE_File *)PtrFromWord(GetWordAt(play.bytes, PLAYINFO_FILE));
  if (!file) return 0;
  uint64_t played = HDD_GetInodeByTypeFile(file);
  if (!played) return 0;

  // The firmware names the recording's .inf as the played file.
  char inf[512];
  if (StringEndsWith(path, ".inf")) {
    snprintf(inf, sizeof inf, "%s", path);
  } else if (snprintf(inf, sizeof inf, "%s.inf", path) >= (int)sizeof inf) {
    return 0;
  }
  struct stat st;
  if (!BoxStat(inf, &st)) return 0;
  return (uint64_t)st.st_ino == played;
}

int isRecording(const char *path) {
  if (!path || !path[0]) return 0;
  uint64_t inode = HDD_GetInodeByFileName(path);
  if (!inode) return 0;
  dword slots = HDD_NumberOfRECSlots();
  for (dword s = 0; s < slots; s++) {
    void *rec = nullptr;
    if (HDD_GetRecSlotFiles((byte)s, &rec, nullptr, nullptr) && rec &&
        HDD_GetInodeByTypeFile((TYPE_File *)rec) == inode)
      return 1;
  }
  return 0;
}

int hasTrimwell(void) {
  // Only a regular file counts: the mode of whatever a link there points to
  // is not ours to change.
  int fd = BoxOpenRegular(TRIMWELL_PATH, O_RDONLY);
  if (fd < 0) return 0;
  fchmod(fd, 0555);
  close(fd);
  return 1;
}

int SetMvtScannedFlag(const char *path) {
  byte scanned = 1;
  return SetScanFlagsFromInf(path, &scanned, nullptr, nullptr, nullptr, nullptr);
}

void ClearMvtScannedFlag(const char *path) {
  byte scanned = 0;
  SetScanFlagsFromInf(path, &scanned, nullptr, nullptr, nullptr, nullptr);
}

int MoveToAutoDescramble(const char *path) {
  if (!path) return 0;
  const char *slash = strrchr(path, '/');
  if (!slash) return 0;
  char folder[512];
  size_t n = (size_t)(slash + 1 - path);
  if (n >= sizeof folder) return 0;
  memcpy(folder, path, n);
  folder[n] = '\0';
  // A link in the folder's place would carry the recording out of the disk.
  if (!BoxIsRealFolder(AUTODESCRAMBLE_DIR)) {
    char line[BOX_PATH_SIZE + 64];
    snprintf(line, sizeof line, "  ...'%.*s' is not a real folder: not moved",
             (int)(sizeof AUTODESCRAMBLE_DIR - 2), AUTODESCRAMBLE_DIR);
    WriteLog(line);
    return 0;
  }
  // The folder is given with its '/', so that a missing folder makes the move
  // fail instead of reading the name as a file in the parent folder.
  if (!HDD_Move(slash + 1, folder, AUTODESCRAMBLE_DIR)) {
    // Told, so that a recording left in its place is not taken for moved.
    char line[BOX_PATH_SIZE + 64];
    snprintf(line, sizeof line, "  ...failed to move '%s' to AutoDescramble", path);
    WriteLog(line);
    return 0;
  }
  return 1;
}

void FileSizeToString(uint64_t size, char *out) {
  if (!out) return;
  const float k = 1.0f / 1024.0f;
  if (size < 1024ull)
    sprintf(out, "%d B", (int)size);
  else if (size < (1ull << 20))
    sprintf(out, "%.1f kB", (double)((float)size * k));
  else if (size < (1ull << 30))
    sprintf(out, "%.1f MB", (double)((float)(size >> 10) * k));
  else if (size < (1ull << 40))
    sprintf(out, "%.1f GB", (double)((float)(size >> 20) * k));
  else
    sprintf(out, "%.1f TB", (double)((float)(size >> 30) * k));
}
