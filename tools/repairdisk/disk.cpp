// Checks, lock and placed files of repairdisk. Nothing here writes to the disk
// before the checks have passed and the lock is held.
#include "tools/repairdisk/disk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// RefuseDisk judges a folder, LockDisk claims it, and PlaceLink, PlaceCopy and MakeBoxRoot add
// things that RemovePlaced, RemoveBoxRoot and UnlockDisk take away again. The DiskLock carries the
// shared state: the locked descriptor, the start time, the box root and the placed files.
// RecordLock writes that state into the lock file, from which a later LockDisk cleans up after a
// run that ended early. The placing functions touch neither the DiskLock nor the record, so their
// caller has to enter what was placed and call RecordLock.
const char kSettingsFolder[] = "ProgramFiles/Settings/Morvantide";

namespace {

const char kLockName[] = ".repair-disk.lock";
const char kLockMagic[] = "repair-disk lock";
// MakeBoxRoot names its folders with this prefix, and LockDisk and RemoveBoxRoot accept only names
// that begin with it, so all three must agree.
const char kRootPrefix[] = "repair-disk-";

// Uses lstat, so a link to a folder does not count as a folder.
bool IsFolder(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, so a link whose target is gone still exists here; LockDisk needs that to keep track
// of placed links.
bool Exists(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// "a/b" gives "a", "/a" gives "/" and a bare "a" gives ".".
std::string Parent(const std::string &p) {
  size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string BaseName(const std::string &p) {
  size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// realpath works only for a path that exists; any other comes back unchanged.
std::string Absolute(const std::string &p) {
  char buf[PATH_MAX];
  if (realpath(p.c_str(), buf)) return buf;
  return p;
}

// Why dir cannot be written, "" when it can.
std::string ReadOnlyReason(const std::string &dir) {
  struct statvfs vfs;
  if (statvfs(dir.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
    return "it lies on a file system mounted read-only";
  struct stat st;
  // The mode bits are tested before access() because access() lets root write whatever the bits
  // say.
  if (stat(dir.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) return "the folder is read-only";
  if (access(dir.c_str(), W_OK) != 0) return std::string("it cannot be written: ") + strerror(errno);
  return "";
}

// Makes the folders in front of the last slash of rel and leaves the last part to the caller:
// "a/b/c" makes dir/a and dir/a/b. A rel without a slash makes nothing and succeeds.
bool MakeFolders(const std::string &dir, const std::string &rel, std::string *why) {
  std::string at = dir;
  size_t start = 0;
  while (true) {
    size_t slash = rel.find('/', start);
    if (slash == std::string::npos) return true;
    at = dir + "/" + rel.substr(0, slash);
    if (mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) {
      *why = "cannot create " + at + ": " + strerror(errno);
      return false;
    }
    // EEXIST says only that the name is taken. A file or a link there is refused, so nothing gets
    // placed through a link that leads elsewhere.
    if (!IsFolder(at)) {
      *why = at + " is not a folder";
      return false;
    }
    start = slash + 1;
  }
}

std::string Now() {
  time_t t = time(nullptr);
  struct tm tm;
  localtime_r(&t, &tm);
  char b[32];
  strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
  return b;
}

std::string HostName() {
  char b[256] = "";
  // One byte is held back so the name stays terminated even if gethostname cuts it off.
  if (gethostname(b, sizeof b - 1) != 0) return "?";
  return b;
}

// "pid 123 on host, started T" of a lock's record.
std::string Holder(const std::string &record) {
  std::istringstream in(record);
  std::string line, pid = "?", host = "?", started = "?";
  while (std::getline(in, line)) {
    // Lines with other keys are passed over, and a value missing from the record stays a question
    // mark.
    if (line.compare(0, 4, "pid ") == 0) pid = line.substr(4);
    if (line.compare(0, 5, "host ") == 0) host = line.substr(5);
    if (line.compare(0, 8, "started ") == 0) started = line.substr(8);
  }
  return "process " + pid + " on " + host + ", started " + started;
}

std::string ReadFd(int fd) {
  std::string out;
  char buf[4096];
  if (lseek(fd, 0, SEEK_SET) != 0) return out;
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  return out;
}

// The folder box roots are made in.
std::string TempBase() {
  const char *tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return tmp && *tmp ? tmp : "/tmp";
}

// Links are unlinked and not followed, which matters because a box root holds a link to the disk
// itself. A path that is already gone counts as success.
bool RemoveTree(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  bool ok = true;
  if (DIR *d = opendir(path.c_str())) {
    while (struct dirent *e = readdir(d)) {
      if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
      // The recursive call stands before ok so that the remaining entries are still removed after
      // one has failed.
      ok = RemoveTree(path + "/" + e->d_name) && ok;
    }
    closedir(d);
  }
  return rmdir(path.c_str()) == 0 && ok;
}

}  // namespace

// Returns the text to show the user, or "" when the disk can be used. The folder itself may be
// reached through a link, since stat follows it; DataFiles is looked at with lstat and may not be
// one.
std::string RefuseDisk(const std::string &dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return dir + ": no such folder\n";
    return dir + ": " + strerror(errno) + "\n";
  }
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder\n";

  const std::string data = dir + "/DataFiles";
  struct stat ds;
  if (lstat(data.c_str(), &ds) != 0) {
    std::string why = dir + " has no DataFiles folder: it is probably not a receiver's disk.\n";
    const std::string abs = Absolute(dir);
    // The resolved path is compared so that "." or a trailing slash is still recognised as a
    // DataFiles folder.
    if (BaseName(abs) == "DataFiles") {
      why += "It is itself a DataFiles folder: give the folder above it, " + Parent(abs) + ".\n";
      return why;
    }
    std::vector<std::string> candidates;
    if (DIR *d = opendir(dir.c_str())) {
      while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string sub = dir + "/" + e->d_name;
        // Looks just one level down for folders to suggest, and skips hidden ones.
        if (IsFolder(sub) && IsFolder(sub + "/DataFiles")) candidates.push_back(sub);
      }
      closedir(d);
    }
    for (const std::string &c : candidates) why += "This one holds a DataFiles folder: " + c + "\n";
    why += "Give the folder that holds DataFiles and ProgramFiles: where the receiver's disk is\n"
           "mounted (for example /media/pvr), or a copy of it that keeps that layout.\n";
    return why;
  }
  if (!S_ISDIR(ds.st_mode))
    return data + " is not a folder" + (S_ISLNK(ds.st_mode) ? " but a link" : "") +
           ": the plug-in only works on recordings in real folders.\n";

  // Both folders are tested, as their permissions can differ.
  for (const std::string &p : {dir, data}) {
    std::string why = ReadOnlyReason(p);
    if (!why.empty())
      return p + " cannot be repaired: " + why +
             ".\nThe repairs write nav and header files there. Mount the disk read-write\n"
             "(sudo mount -o remount,rw ...), or work on a copy.\n";
  }
  return "";
}

std::string HostBusybox() {
  for (const char *p : {"/bin/busybox", "/usr/bin/busybox", "/usr/local/bin/busybox"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

std::string LockPath(const std::string &dir) { return dir + "/" + kLockName; }

// The flock is the real lock and the file's text only describes its holder. The kernel drops the
// flock when its process ends, so a file that is there but not locked was left by a run that is
// over. On failure refusal holds the message and lock is unchanged; notice is filled only when
// such a leftover was taken over.
bool LockDisk(const std::string &dir, DiskLock *lock, std::string *refusal, std::string *notice) {
  const std::string path = LockPath(dir);
  notice->clear();
  for (int attempt = 0; attempt < 10; attempt++) {
    // O_CREAT without O_EXCL also opens a leftover file, O_NOFOLLOW refuses a link in its place,
    // and O_CLOEXEC keeps programs started later from inheriting the descriptor and with it the
    // lock.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      *refusal = "cannot make the lock file " + path + ": " + strerror(errno) + "\n";
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Saved at once, because ReadFd and close may change errno.
      int e = errno;
      std::string record = ReadFd(fd);
      close(fd);
      if (e == EWOULDBLOCK) {
        *refusal = dir + " is being worked on by another run (" + Holder(record) +
                   ").\nWait until it has ended; its lock is " + path + ".\n";
      } else {
        *refusal = "cannot lock " + path + ": " + strerror(e) + "\n";
      }
      return false;
    }
    // The file locked must still be the one of that name: a run that ended
    // meanwhile has removed it, and the next attempt makes a new one.
    struct stat held, named;
    if (fstat(fd, &held) != 0 || lstat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev || !S_ISREG(held.st_mode)) {
      close(fd);
      continue;
    }
    // Has to be read before RecordLock below empties the file.
    std::string record = ReadFd(fd);
    lock->path = path;
    lock->fd = fd;
    lock->placed.clear();
    lock->started = Now();
    if (!record.empty()) {
      *notice = "found the lock of an earlier run that has ended without removing it (" +
                Holder(record) + "): taken over.\n";
      std::istringstream in(record);
      std::string line;
      while (std::getline(in, line)) {
        // Files still present are carried over into this run's list, so they stay on record and
        // can be removed; those already gone are dropped.
        if (line.compare(0, 7, "placed ") == 0 && Exists(dir + "/" + line.substr(7)))
          lock->placed.push_back(line.substr(7));
        // The earlier run's box root only links to this disk: it goes. The
        // record is the disk's, so only a root where this program makes roots,
        // named as it names them and linking to this disk, is taken for one.
        if (line.compare(0, 5, "root ") == 0) {
          const std::string old = line.substr(5);
          char target[PATH_MAX];
          // readlink adds no terminator, so one byte is kept free for the one set below.
          ssize_t n = readlink((old + "/mnt/hd").c_str(), target, sizeof target - 1);
          if (n > 0 && BaseName(old).compare(0, strlen(kRootPrefix), kRootPrefix) == 0 &&
              Absolute(Parent(old)) == Absolute(TempBase())) {
            target[n] = '\0';
            if (Absolute(target) == Absolute(dir)) RemoveBoxRoot(old);
          }
        }
      }
    }
    RecordLock(*lock);
    return true;
  }
  *refusal = "cannot take the lock " + path + ": it keeps changing\n";
  return false;
}

// Rewrites the whole record from the lock's present state, one "key value" line each, in the form
// Holder and LockDisk parse. Without a held lock it does nothing.
void RecordLock(const DiskLock &lock) {
  if (lock.fd < 0) return;
  std::string record = std::string(kLockMagic) + "\npid " + std::to_string(getpid()) + "\nhost " +
                       HostName() + "\nstarted " + lock.started + "\n";
  if (!lock.root.empty()) record += "root " + lock.root + "\n";
  for (const std::string &p : lock.placed) record += "placed " + p + "\n";
  // Emptied first, so that a shorter record leaves no tail of the longer one behind it.
  if (ftruncate(lock.fd, 0) != 0) return;
  ssize_t w = pwrite(lock.fd, record.data(), record.size(), 0);
  (void)w;
  fsync(lock.fd);
}

// Placed files and the box root are not touched here, and once the file is gone no record of them
// remains, so they have to be removed before. A second call finds fd at -1 and does nothing.
void UnlockDisk(DiskLock *lock) {
  if (lock->fd < 0) return;
  // Removed while still held, so that no other run takes the old file.
  unlink(lock->path.c_str());
  close(lock->fd);
  lock->fd = -1;
}

std::string FindSettings(const std::string &dir) {
  // The plug-in looks in its own folder first, then in the two above it.
  for (const char *rel : {"ProgramFiles/Settings/Morvantide/Morvantide.ini",
                          "ProgramFiles/Settings/Morvantide.ini", "ProgramFiles/Morvantide.ini"}) {
    // The plug-in reads no file through a link: neither does this.
    std::string p = dir + "/" + rel;
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
  }
  return "";
}

bool HasLanguageFile(const std::string &dir) {
  for (const char *rel : {"Morvantide.lng", "ProgramFiles/Settings/Morvantide/Morvantide.lng",
                          "ProgramFiles/Settings/Morvantide.lng", "ProgramFiles/Morvantide.lng"}) {
    struct stat st;
    if (lstat((dir + "/" + rel).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

// symlink fails when the name is taken, so an existing file is not replaced. Folders made on the
// way stay even if the link then fails.
bool PlaceLink(const std::string &dir, const std::string &rel, const std::string &target,
               std::string *why) {
  if (!MakeFolders(dir, rel, why)) return false;
  const std::string p = dir + "/" + rel;
  if (symlink(target.c_str(), p.c_str()) != 0) {
    *why = "cannot link " + p + " to " + target + ": " + strerror(errno);
    return false;
  }
  return true;
}

bool PlaceCopy(const std::string &dir, const std::string &rel, const std::string &from,
               std::string *why) {
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    *why = "cannot read " + from;
    return false;
  }
  std::stringstream data;
  // The source is read in full before any folder is made, so one that cannot be opened leaves no
  // trace on the disk.
  data << in.rdbuf();
  if (!MakeFolders(dir, rel, why)) return false;
  const std::string p = dir + "/" + rel;
  // O_EXCL makes this fail on an existing file or link instead of overwriting it.
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *why = "cannot create " + p + ": " + strerror(errno);
    return false;
  }
  const std::string s = data.str();
  bool ok = write(fd, s.data(), s.size()) == (ssize_t)s.size();
  ok = close(fd) == 0 && ok;
  if (!ok) {
    // The file was created just above, so removing the half-written copy cannot hit one that was
    // there before.
    unlink(p.c_str());
    *why = "cannot write " + p;
  }
  return ok;
}

// Removes only regular files and links, the two kinds that PlaceCopy and PlaceLink make. Folders
// made for them stay, and a missing file gives false.
bool RemovePlaced(const std::string &dir, const std::string &rel) {
  const std::string p = dir + "/" + rel;
  struct stat st;
  if (lstat(p.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return false;
  return unlink(p.c_str()) == 0;
}

std::string MakeBoxRoot() {
  std::string tmpl = TempBase() + "/" + kRootPrefix + "XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so it needs a writable, terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return "";
  return buf.data();
}

// The whole tree goes, so an empty path or a name without the prefix is refused before anything is
// deleted.
bool RemoveBoxRoot(const std::string &root) {
  if (root.empty() || BaseName(root).compare(0, strlen(kRootPrefix), kRootPrefix) != 0) return false;
  return RemoveTree(root);
}

std::string ReadFileText(const std::string &path) {
  // Only a regular file, never through a link: a disk may hold links into the
  // PC's own files, or to a device that never ends.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  // The largest size_t serves as "no limit": reading goes on to the end of the file.
  return ReadFrom(path, 0, (size_t)-1);
}

std::string ReadFrom(const std::string &path, unsigned long long offset, size_t max) {
  // O_NONBLOCK keeps the open from waiting on a named pipe; the fstat that follows then turns away
  // whatever is not a regular file.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return "";
  std::string out;
  char buf[65536];
  while (out.size() < max) {
    // The last piece is cut to fit the limit: with max 100000 the full reads ask for 65536 and
    // then 34464 bytes.
    size_t want = sizeof buf < max - out.size() ? sizeof buf : max - out.size();
    ssize_t n = pread(fd, buf, want, (off_t)(offset + out.size()));
    // The end of the file and a read error both stop here, and what was read so far is returned.
    if (n <= 0) break;
    out.append(buf, (size_t)n);
  }
  close(fd);
  return out;
}

// Gives -1 for a missing path, a link or a folder, which keeps them apart from an empty file's 0.
long long FileSize(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return (long long)st.st_size;
}
