// Orphan removal: a sidecar is kept while any recording it can belong to
// exists, whichever recording extension that recording has; otherwise it is
// deleted and the deletion logged.
#include "nav/Orphans.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Log.h"
#include "app/TSTools.h"
#include "lib/recheader/recheader.h"
#include "lib/text/text.h"
#include "platform/boxfile.h"

static char DebugString[512];

// Sidecar endings, the longest first so that ".cut.bak" is not read as ".bak".
static const char *const kSidecarExt[] = {".cut.bak", ".inf", ".nav", ".cut", ".srt"};
// Every extension a recording may carry.
static const char *const kRecExt[] = {".rec", ".mpg", ".ts"};

// True when the recording that the sidecar name rec (its ending already cut)
// belongs to exists: rec itself when it carries a recording extension, else
// rec with the receiver's extension or any other recording extension, so a
// ".mpg" or ".ts" recording keeps its cut list on a ".rec" receiver.
// A recording whose status cannot be read counts as there: only one known
// to be missing makes its sidecars orphans.
static int MayExist(const char *path) {
  struct stat st;
  return BoxLstat(path, &st) || (errno != ENOENT && errno != ENOTDIR);
}

static int RecordingExists(char *rec, size_t size) {
  if (HDD_isRecFileName(rec)) return MayExist(rec);
  size_t n = strlen(rec);
  char cand[512];
  if (snprintf(cand, sizeof cand, "%s%s", rec, GetRecExtension()) < (int)sizeof cand &&
      MayExist(cand))
    return 1;
  for (const char *ext : kRecExt) {
    if (n + strlen(ext) >= size) continue;
    snprintf(cand, sizeof cand, "%s%s", rec, ext);
    if (MayExist(cand)) return 1;
  }
  return 0;
}

void RemoveOrphans(const char *DirPath) {
  if (!DirPath || !DirPath[0]) return;
  // Only a real folder is cleaned: one reached through a link may lie
  // outside the disk.
  int fd = BoxOpenFolder(DirPath);
  if (fd < 0) return;
  DIR *dir = BoxFdopendir(fd);
  if (!dir) {
    if (snprintf(DebugString, sizeof DebugString, "Failed to read the folder '%s'", DirPath) < 0)
      DebugString[0] = '\0';
    WriteLog(DebugString);
    return;
  }

  struct dirent *de;
  while ((de = BoxReaddir(dir)) != nullptr) {
    const char *n = de->d_name;
    if (strncmp(n, "__temprec__", 11) == 0) continue;
    const char *ext = nullptr;
    for (const char *e : kSidecarExt) {
      if (StringEndsWith(n, e)) {
        ext = e;
        break;
      }
    }
    if (!ext) continue;

    char side[512], rec[512];
    int len = snprintf(side, sizeof side, "%s/%s", DirPath, n);
    if (len <= 0 || (size_t)len >= sizeof side) continue;
    memcpy(rec, side, (size_t)len + 1);
    rec[len - strlen(ext)] = '\0';
    if (RecordingExists(rec, sizeof rec)) continue;

    // A line too long for the buffer is logged cut. One that could not go is
    // told, and removed by a later run; a folder of such a name is no sidecar.
    int removed = BoxUnlink(side);
    if (!removed && (errno == EISDIR || errno == ENOENT)) continue;
    if (snprintf(DebugString, sizeof DebugString,
                 removed ? "Removed orphaned '%s'" : "Failed to remove orphaned '%s'", side) < 0)
      DebugString[0] = '\0';
    WriteLog(DebugString);
  }
  // A listing cut short leaves orphans for a later run; it is told.
  if (errno != 0) {
    if (snprintf(DebugString, sizeof DebugString, "Failed to read the folder '%s'", DirPath) < 0)
      DebugString[0] = '\0';
    WriteLog(DebugString);
  }
  closedir(dir);
}
