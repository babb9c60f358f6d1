// Converts a path of any kind into the wanted kind: a file name, a TAP folder
// or path (below the disk root) or a Linux folder or path (below /mnt/hd).
#include <string.h>

#include "lib/path/path_impl.h"

// The current TAP folder followed by '/' ("/" at the disk root); 0 if unknown.
static int CurrentWithSlash(char *out, size_t size) {
  out[0] = '\0';
  char cur[PATH_MAX_BOX];
  if (HDD_TAP_GetCurrentDir(cur) != 0) return 0;
  return PathAppend(out, size, cur) && PathAddSlash(out, size);
}

// A TAP path made absolute: a relative one is put below the current folder.
static int AbsoluteTAP(const char *path, char *out, size_t size) {
  out[0] = '\0';
  if (path[0] == '/') return PathAppend(out, size, path);
  return CurrentWithSlash(out, size) && PathAppend(out, size, path);
}

// Copies the first n bytes of src into dst (size bytes); 0 if they do not fit.
static int CopyPrefix(char *dst, size_t size, const char *src, size_t n) {
  if (n + 1 > size) return 0;
  memcpy(dst, src, n);
  dst[n] = '\0';
  return 1;
}

// Builds the result into out (PATH_MAX_BOX bytes); 0 when impossible.
static int Convert(const char *src, int from, int to, char *out) {
  const size_t size = PATH_MAX_BOX;
  char tmp[PATH_MAX_BOX];
  const char *slash = strrchr(src, '/');
  const char *below = PathBelowDisk(src);
  out[0] = '\0';
  if (to < PATH_KIND_NAME || to > PATH_KIND_LINUX_FILE) return 0;

  if (from == to) {
    if (!PathAppend(out, size, src)) return 0;
    return (to == PATH_KIND_TAP_FOLDER || to == PATH_KIND_LINUX_FOLDER) ? PathAddSlash(out, size)
                                                                       : 1;
  }
  switch (from) {
    case PATH_KIND_NAME:
      if (to == PATH_KIND_LINUX_FOLDER || to == PATH_KIND_LINUX_FILE) strcpy(out, BOX_DISK);
      if (!CurrentWithSlash(tmp, sizeof tmp) || !PathAppend(out, size, tmp)) return 0;
      if (to == PATH_KIND_TAP_FILE || to == PATH_KIND_LINUX_FILE) return PathAppend(out, size, src);
      return 1;

    case PATH_KIND_TAP_FOLDER:
      if (to != PATH_KIND_LINUX_FOLDER) return 0;
      strcpy(out, BOX_DISK);
      return AbsoluteTAP(src, tmp, sizeof tmp) && PathAppend(out, size, tmp) &&
             PathAddSlash(out, size);

    case PATH_KIND_LINUX_FOLDER:
      if (to == PATH_KIND_LINUX_FILE) return PathAppend(out, size, src);
      if (to != PATH_KIND_TAP_FOLDER || !below) return 0;
      return PathAppend(out, size, below) && PathAddSlash(out, size);

    case PATH_KIND_TAP_FILE:
      if (to == PATH_KIND_NAME) return PathAppend(out, size, slash ? slash + 1 : src);
      if (to == PATH_KIND_TAP_FOLDER)
        return CopyPrefix(out, size, src, slash ? (size_t)(slash - src) : 0) &&
               PathAddSlash(out, size);
      if (!AbsoluteTAP(src, tmp, sizeof tmp)) return 0;
      strcpy(out, BOX_DISK);
      if (to == PATH_KIND_LINUX_FILE) return PathAppend(out, size, tmp);
      *strrchr(tmp, '/') = '\0';  // an absolute TAP path always holds a '/'
      return PathAppend(out, size, tmp) && PathAddSlash(out, size);

    case PATH_KIND_LINUX_FILE:
      if (to == PATH_KIND_NAME) return PathAppend(out, size, slash ? slash + 1 : src);
      if (to == PATH_KIND_LINUX_FOLDER)
        return CopyPrefix(out, size, src, slash ? (size_t)(slash - src) : 0) &&
               PathAddSlash(out, size);
      if (!below) return 0;
      if (to == PATH_KIND_TAP_FILE) return PathAppend(out, size, below);
      slash = strrchr(below, '/');
      return CopyPrefix(out, size, below, slash ? (size_t)(slash - below) : 0) &&
             PathAddSlash(out, size);
  }
  return 0;
}

void ConvertPathType(const char *source, char *destination, int wantedKind) {
  if (!source || !destination) return;
  char src[PATH_MAX_BOX];
  // The source may be the destination itself.
  if (!CopyPrefix(src, sizeof src, source, strlen(source)) ||
      !Convert(src, GetPathType(src), wantedKind, destination))
    destination[0] = '\0';
}
