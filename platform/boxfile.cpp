// Box-path file calls that never go through a link; see boxfile.h. Each call
// opens the anchor, then every folder below it with O_NOFOLLOW, and works on
// the last component relative to the folder it reached, so nothing can switch
// a folder for a link between the check and the use.
#include "platform/boxfile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/boxpath.h"

static const char kDisk[] = "/mnt/hd";

// 1 when the simulator's hook says this call must fail (errno set to err).
static int Faulted(const char *name, int err) {
  if (!SimHostFault || !SimHostFault(name)) return 0;
  errno = err;
  return 1;
}

// The anchor of boxPath opened as a folder (links followed: the disk may be
// one); *rest points at the part of boxPath below it. -1 when it cannot be opened.
static int OpenAnchor(const char *boxPath, const char **rest) {
  char anchor[HOST_PATH_SIZE];
  const size_t dl = sizeof kDisk - 1;
  if (strncmp(boxPath, kDisk, dl) == 0 && (boxPath[dl] == '/' || boxPath[dl] == '\0')) {
    if (!BoxPath(kDisk, anchor, sizeof anchor)) {
      errno = ENAMETOOLONG;
      return -1;
    }
    *rest = boxPath + dl;
  } else if (boxPath[0] == '/') {
    const char *root = BoxRoot();
    if (snprintf(anchor, sizeof anchor, "%s/", root) >= (int)sizeof anchor) {
      errno = ENAMETOOLONG;
      return -1;
    }
    *rest = boxPath;
  } else {
    strcpy(anchor, ".");
    *rest = boxPath;
  }
  return open(anchor, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Descends from dir through the components of [p, end) without following a
// link; returns the folder reached (dir is consumed) or -1.
static int Descend(int dir, const char *p, const char *end) {
  char part[NAME_MAX + 1];
  while (p < end) {
    while (p < end && *p == '/') p++;
    if (p >= end) break;
    const char *slash = (const char *)memchr(p, '/', (size_t)(end - p));
    if (!slash) slash = end;
    size_t n = (size_t)(slash - p);
    const char *part0 = p;
    p = slash;
    if (n > NAME_MAX) {
      close(dir);
      errno = ENAMETOOLONG;
      return -1;
    }
    memcpy(part, part0, n);
    part[n] = '\0';
    if (strcmp(part, ".") == 0) continue;
    if (strcmp(part, "..") == 0) {
      // Climbing could leave the anchor.
      close(dir);
      errno = EACCES;
      return -1;
    }
    int next = openat(dir, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    close(dir);
    if (next < 0) {
      errno = err;
      return -1;
    }
    dir = next;
  }
  return dir;
}

int BoxOpenFolderOf(const char *boxPath, const char **name) {
  if (!boxPath || !boxPath[0] || !name) {
    errno = ENOENT;
    return -1;
  }
  const char *rest;
  int dir = OpenAnchor(boxPath, &rest);
  if (dir < 0) return -1;
  size_t len = strlen(rest);
  const char *last = rest + len;
  while (last > rest && last[-1] != '/') last--;
  if (!last[0] || strcmp(last, ".") == 0 || strcmp(last, "..") == 0) {
    close(dir);
    errno = EINVAL;
    return -1;
  }
  dir = Descend(dir, rest, last);
  if (dir >= 0) *name = last;
  return dir;
}

int BoxOpenFolder(const char *boxPath) {
  if (!boxPath || !boxPath[0]) {
    errno = ENOENT;
    return -1;
  }
  const char *rest;
  int dir = OpenAnchor(boxPath, &rest);
  if (dir < 0) return -1;
  return Descend(dir, rest, rest + strlen(rest));
}

// Access flags of an fopen mode; -1 for a mode this family does not offer.
static int FopenFlags(const char *mode, int creating) {
  if (!mode) return -1;
  int plus = strchr(mode, '+') != nullptr;
  if (creating ? mode[0] != 'w' : mode[0] != 'r') return -1;
  return plus ? O_RDWR : (creating ? O_WRONLY : O_RDONLY);
}

static int OpenRegular(const char *boxPath, int flags) {
  const char *name;
  int dir = BoxOpenFolderOf(boxPath, &name);
  if (dir < 0) return -1;
  // Non-blocking, so that a pipe in the file's place cannot hang the open.
  int fd = openat(dir, name, (flags & ~O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int err = errno;
  close(dir);
  if (fd < 0) {
    errno = err;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int BoxOpenRegular(const char *boxPath, int flags) {
  if (Faulted(BOX_FAULT_OPEN, EIO)) return -1;
  return OpenRegular(boxPath, flags);
}

// Removes name in dir so that a new file can take its place, unless it is a
// folder; *replaced = 1 when it was no regular file. 0 when it must stay.
static int ClearPlace(int dir, const char *name, int *replaced) {
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return 0;
  }
  if (!S_ISREG(st.st_mode) && replaced) *replaced = 1;
  return unlinkat(dir, name, 0) == 0 || errno == ENOENT;
}

// O_EXCL creation of name in dir; what was there goes first (ClearPlace).
static int CreateIn(int dir, const char *name, int flags, int mode, int *replaced) {
  if (!ClearPlace(dir, name, replaced)) return -1;
  return openat(dir, name,
                (flags & (O_ACCMODE | O_APPEND)) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                (mode_t)mode);
}

int BoxCreateNew(const char *boxPath, int flags, int mode, int *replaced) {
  if (replaced) *replaced = 0;
  if (Faulted(BOX_FAULT_OPEN, ENOSPC)) return -1;
  const char *name;
  int dir = BoxOpenFolderOf(boxPath, &name);
  if (dir < 0) return -1;
  int fd = CreateIn(dir, name, flags, mode, replaced);
  int err = errno;
  close(dir);
  errno = err;
  return fd;
}

int BoxOpenAppend(const char *boxPath, int mode, int *replaced) {
  if (replaced) *replaced = 0;
  int fd = OpenRegular(boxPath, O_WRONLY | O_APPEND);
  if (fd >= 0) return fd;
  const char *name;
  int dir = BoxOpenFolderOf(boxPath, &name);
  if (dir < 0) return -1;  // a link on the way: nothing is written
  struct stat st;
  // A regular file that could not be opened (no permission) is left alone.
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    fd = CreateIn(dir, name, O_WRONLY | O_APPEND, mode, replaced);
  int err = errno;
  close(dir);
  errno = err;
  return fd;
}

// Streams that had a faulted call, until they are closed (or their address
// comes back from an open). Only the simulator marks any.
static const int kMarkedStreams = 16;
static FILE *MarkedStreams[kMarkedStreams];
static pthread_mutex_t MarkMutex = PTHREAD_MUTEX_INITIALIZER;

static void MarkStream(FILE *f, int on) {
  if (!f || !SimHostFault) return;
  pthread_mutex_lock(&MarkMutex);
  int empty = -1, at = -1;
  for (int i = 0; i < kMarkedStreams; i++) {
    if (MarkedStreams[i] == f) at = i;
    if (!MarkedStreams[i] && empty < 0) empty = i;
  }
  if (!on && at >= 0) MarkedStreams[at] = nullptr;
  if (on && at < 0 && empty >= 0) MarkedStreams[empty] = f;
  pthread_mutex_unlock(&MarkMutex);
}

static int IsMarked(FILE *f) {
  if (!f || !SimHostFault) return 0;
  pthread_mutex_lock(&MarkMutex);
  int marked = 0;
  for (int i = 0; i < kMarkedStreams; i++) marked |= MarkedStreams[i] == f;
  pthread_mutex_unlock(&MarkMutex);
  return marked;
}

// A stream of fd in mode; fd is closed when none can be made.
static FILE *StreamOf(int fd, const char *mode) {
  if (fd < 0) return nullptr;
  FILE *f = fdopen(fd, mode);
  if (!f) close(fd);
  MarkStream(f, 0);
  return f;
}

FILE *BoxFopenRegular(const char *boxPath, const char *mode) {
  int flags = FopenFlags(mode, 0);
  if (flags < 0) return nullptr;
  return StreamOf(BoxOpenRegular(boxPath, flags), mode);
}

FILE *BoxFcreateNew(const char *boxPath, const char *mode, int *replaced) {
  if (replaced) *replaced = 0;
  int flags = FopenFlags(mode, 1);
  if (flags < 0) return nullptr;
  return StreamOf(BoxCreateNew(boxPath, flags, 0666, replaced), mode);
}

// Status of the entry at boxPath itself; 0 when it cannot be reached.
static int StatEntry(const char *boxPath, struct stat *st) {
  const char *name;
  int dir = BoxOpenFolderOf(boxPath, &name);
  if (dir < 0) return 0;
  int ok = fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW) == 0;
  close(dir);
  return ok;
}

int BoxIsRegularFile(const char *boxPath) {
  if (Faulted(BOX_FAULT_STAT, EIO)) return 0;
  struct stat st;
  return StatEntry(boxPath, &st) && S_ISREG(st.st_mode);
}

int BoxIsRealFolder(const char *boxPath) {
  if (Faulted(BOX_FAULT_STAT, EIO)) return 0;
  int fd = BoxOpenFolder(boxPath);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

int BoxMakeFolder(const char *boxPath, int mode, int *replaced) {
  if (replaced) *replaced = 0;
  if (Faulted(BOX_FAULT_MKDIR, ENOSPC)) return 0;
  const char *name;
  int dir = BoxOpenFolderOf(boxPath, &name);
  if (dir < 0) return 0;
  struct stat st;
  // A link (or pipe, socket, device) in the folder's place goes; a regular
  // file there is somebody's data and stays.
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
      !S_ISREG(st.st_mode)) {
    if (replaced) *replaced = 1;
    unlinkat(dir, name, 0);
  }
  int ok = 0;
  if (mkdirat(dir, name, (mode_t)mode) == 0 || errno == EEXIST)
    ok = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  close(dir);
  return ok;
}

int BoxSetFileTimes(const char *boxPath, long long atime, long long mtime) {
  int fd = BoxOpenRegular(boxPath, O_RDONLY);
  if (fd < 0) return 0;
  struct timespec ts[2];
  ts[0].tv_sec = atime < 0 ? 0 : (time_t)atime;
  ts[0].tv_nsec = atime < 0 ? UTIME_OMIT : 0;
  ts[1].tv_sec = (time_t)mtime;
  ts[1].tv_nsec = 0;
  int ok = futimens(fd, ts) == 0;
  close(fd);
  return ok;
}

int BoxUnlink(const char *boxPath) {
  if (Faulted(BOX_FAULT_UNLINK, EIO)) return 0;
  const char *name;
  int dir = BoxOpenFolderOf(boxPath, &name);
  if (dir < 0) return 0;
  struct stat st;
  int ok = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           (S_ISDIR(st.st_mode) ? (errno = EISDIR, 0) : unlinkat(dir, name, 0) == 0);
  int err = errno;
  close(dir);
  errno = err;
  return ok;
}

int BoxRenameReplace(const char *fromBoxPath, const char *toBoxPath) {
  if (Faulted(BOX_FAULT_RENAME, EIO)) return 0;
  const char *fromName, *toName;
  int fromDir = BoxOpenFolderOf(fromBoxPath, &fromName);
  if (fromDir < 0) return 0;
  int toDir = BoxOpenFolderOf(toBoxPath, &toName);
  if (toDir < 0) {
    close(fromDir);
    return 0;
  }
  struct stat st;
  int ok = fstatat(fromDir, fromName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           (fstatat(toDir, toName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) &&
           renameat(fromDir, fromName, toDir, toName) == 0;
  int err = errno;
  close(fromDir);
  close(toDir);
  errno = err;
  return ok;
}

int BoxFileId(const char *boxPath, unsigned long long *dev, unsigned long long *ino) {
  if (Faulted(BOX_FAULT_STAT, EIO)) return 0;
  struct stat st;
  if (!StatEntry(boxPath, &st)) return 0;
  if (dev) *dev = (unsigned long long)st.st_dev;
  if (ino) *ino = (unsigned long long)st.st_ino;
  return 1;
}

// ---------------------------------------------------------------- mapped calls

// The host path of boxPath in out (HOST_PATH_SIZE bytes); 0 (ENAMETOOLONG)
// when it does not fit.
static int Mapped(const char *boxPath, char *out) {
  if (!boxPath || !BoxPath(boxPath, out, HOST_PATH_SIZE)) {
    errno = boxPath ? ENAMETOOLONG : ENOENT;
    return 0;
  }
  return 1;
}

int BoxStat(const char *boxPath, struct stat *st) {
  char host[HOST_PATH_SIZE];
  if (Faulted(BOX_FAULT_STAT, EIO) || !Mapped(boxPath, host)) return 0;
  return stat(host, st) == 0;
}

int BoxLstat(const char *boxPath, struct stat *st) {
  char host[HOST_PATH_SIZE];
  if (Faulted(BOX_FAULT_STAT, EIO) || !Mapped(boxPath, host)) return 0;
  return lstat(host, st) == 0;
}

int BoxAccess(const char *boxPath, int mode) {
  char host[HOST_PATH_SIZE];
  if (Faulted(BOX_FAULT_STAT, EIO) || !Mapped(boxPath, host)) return 0;
  return access(host, mode) == 0;
}

int BoxOpen(const char *boxPath, int flags, int mode) {
  char host[HOST_PATH_SIZE];
  if (Faulted(BOX_FAULT_OPEN, (flags & O_CREAT) ? ENOSPC : EIO) || !Mapped(boxPath, host))
    return -1;
  return open(host, flags | O_CLOEXEC, (mode_t)mode);
}

FILE *BoxFopen(const char *boxPath, const char *mode) {
  char host[HOST_PATH_SIZE];
  if (Faulted(BOX_FAULT_OPEN, EIO) || !Mapped(boxPath, host)) return nullptr;
  FILE *f = fopen(host, mode);
  MarkStream(f, 0);
  return f;
}

int BoxRename(const char *fromBoxPath, const char *toBoxPath) {
  char from[HOST_PATH_SIZE], to[HOST_PATH_SIZE];
  if (Faulted(BOX_FAULT_RENAME, EIO) || !Mapped(fromBoxPath, from) || !Mapped(toBoxPath, to))
    return 0;
  return rename(from, to) == 0;
}

int BoxLink(const char *fromBoxPath, const char *toBoxPath) {
  char from[HOST_PATH_SIZE], to[HOST_PATH_SIZE];
  if (Faulted(BOX_FAULT_LINK, EIO) || !Mapped(fromBoxPath, from) || !Mapped(toBoxPath, to))
    return 0;
  return link(from, to) == 0;
}

int BoxSymlink(const char *target, const char *boxPath) {
  char host[HOST_PATH_SIZE];
  if (!target || Faulted(BOX_FAULT_LINK, EIO) || !Mapped(boxPath, host)) return 0;
  return symlink(target, host) == 0;
}

int BoxMkdir(const char *boxPath, int mode) {
  char host[HOST_PATH_SIZE];
  if (Faulted(BOX_FAULT_MKDIR, ENOSPC) || !Mapped(boxPath, host)) return 0;
  return mkdir(host, (mode_t)mode) == 0;
}

int BoxRmdir(const char *boxPath) {
  char host[HOST_PATH_SIZE];
  if (Faulted(BOX_FAULT_UNLINK, EIO) || !Mapped(boxPath, host)) return 0;
  return rmdir(host) == 0;
}

int BoxUnlinkMapped(const char *boxPath) {
  char host[HOST_PATH_SIZE];
  if (Faulted(BOX_FAULT_UNLINK, EIO) || !Mapped(boxPath, host)) return 0;
  return unlink(host) == 0;
}

DIR *BoxOpendir(const char *boxPath) {
  char host[HOST_PATH_SIZE];
  if (Faulted(BOX_FAULT_READDIR, EIO) || !Mapped(boxPath, host)) return nullptr;
  return opendir(host);
}

// ---------------------------------------------------------------- data and commands

size_t BoxFread(void *buf, size_t size, size_t count, FILE *f) {
  if (Faulted(BOX_FAULT_READ, EIO)) {
    MarkStream(f, 1);
    return 0;
  }
  return fread(buf, size, count, f);
}

size_t BoxFwrite(const void *buf, size_t size, size_t count, FILE *f) {
  if (Faulted(BOX_FAULT_WRITE, ENOSPC)) {
    MarkStream(f, 1);
    return 0;
  }
  return fwrite(buf, size, count, f);
}

char *BoxFgets(char *line, int size, FILE *f) {
  if (Faulted(BOX_FAULT_READ, EIO)) {
    MarkStream(f, 1);
    return nullptr;
  }
  return fgets(line, size, f);
}

int BoxFerror(FILE *f) { return f && (ferror(f) || IsMarked(f)); }

int BoxFclose(FILE *f) {
  if (!f) return EOF;
  MarkStream(f, 0);
  return fclose(f);
}

ssize_t BoxRead(int fd, void *buf, size_t n) {
  if (Faulted(BOX_FAULT_READ, EIO)) return -1;
  return read(fd, buf, n);
}

ssize_t BoxWrite(int fd, const void *buf, size_t n) {
  if (Faulted(BOX_FAULT_WRITE, ENOSPC)) return -1;
  return write(fd, buf, n);
}

struct dirent *BoxReaddir(DIR *dir) {
  if (Faulted(BOX_FAULT_READDIR, EIO)) return nullptr;
  errno = 0;
  return readdir(dir);
}

DIR *BoxFdopendir(int fd) {
  if (fd < 0) return nullptr;
  if (Faulted(BOX_FAULT_READDIR, EIO)) {
    close(fd);
    return nullptr;
  }
  DIR *dir = fdopendir(fd);
  if (!dir) close(fd);
  return dir;
}

int BoxSystem(const char *command) {
  if (Faulted(BOX_FAULT_SYSTEM, EAGAIN)) return -1;
  return system(command);
}

FILE *BoxPopen(const char *command, const char *mode) {
  if (Faulted(BOX_FAULT_SYSTEM, EAGAIN)) return nullptr;
  FILE *f = popen(command, mode);
  MarkStream(f, 0);
  return f;
}

pid_t BoxFork(void) {
  if (Faulted(BOX_FAULT_SYSTEM, EAGAIN)) return -1;
  return fork();
}
