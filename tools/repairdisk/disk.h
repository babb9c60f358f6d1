// The disk side of repairdisk: whether a folder may be worked on at all, the
// lock that keeps two runs off one disk, the files the plug-in needs that a
// copied disk may lack, and the temporary box root.
#pragma once

#include <string>
#include <vector>

// The reasons not to touch dir, each a line ending in '\n'; "" when it looks
// like a receiver's disk that can be written.
std::string RefuseDisk(const std::string &dir);

// The PC's busybox (the first of the usual places), "" when there is none.
std::string HostBusybox();

// The lock file on the disk. While a run holds it, another run refuses; a lock
// file left by a run that ended without removing it (killed, power cut) is
// recognised, because nobody holds it any more, and taken over.
struct DiskLock {
  std::string path;
  int fd = -1;
  std::vector<std::string> placed;  // disk-relative paths of files put there for the run
  std::string root;                 // the box root of the run
  std::string started;              // local time the run took the lock
};

// Takes the lock of dir. False with the refusal when another run holds it. On
// success, notice tells about a stale lock taken over ("" otherwise), and
// lock->placed holds what that earlier run says it had put on the disk and
// still lies there; the caller keeps only what it recognises as its own kind
// of placed file, since the record comes from the disk.
bool LockDisk(const std::string &dir, DiskLock *lock, std::string *refusal, std::string *notice);
// Writes the lock's record again (after placing a file or making the root).
void RecordLock(const DiskLock &lock);
// Removes the lock file and lets it go.
void UnlockDisk(DiskLock *lock);
// The lock file's path for a disk folder.
std::string LockPath(const std::string &dir);

// The settings file the plug-in will read (the first of the places it looks),
// "" when there is none.
std::string FindSettings(const std::string &dir);
// Whether the plug-in finds its language file on the disk.
bool HasLanguageFile(const std::string &dir);
// Where the plug-in keeps its log, settings and language file on the disk.
extern const char kSettingsFolder[];  // "ProgramFiles/Settings/Morvantide"

// Puts a link at dir/rel to target, creating the folders on the way; false
// with why when it cannot.
bool PlaceLink(const std::string &dir, const std::string &rel, const std::string &target,
               std::string *why);
// Copies the host file from to dir/rel (new file), creating the folders on the
// way; false with why when it cannot.
bool PlaceCopy(const std::string &dir, const std::string &rel, const std::string &from,
               std::string *why);
// Removes a placed file or link again; false when it is gone already or is no
// longer a plain file or link.
bool RemovePlaced(const std::string &dir, const std::string &rel);

// A new temporary folder for the box root; "" when none can be made.
std::string MakeBoxRoot();
// Removes a box root made by MakeBoxRoot and everything in it, never following
// a link (R/mnt/hd links to the disk itself); false when something stayed.
bool RemoveBoxRoot(const std::string &root);

// The whole content of a regular host file, never read through a link (""
// when unreadable or no regular file).
std::string ReadFileText(const std::string &path);
// The bytes of a regular host file from offset on, at most max; "" when none
// (or when path is a link).
std::string ReadFrom(const std::string &path, unsigned long long offset, size_t max);
// Size of a regular host file (not through a link), -1 when it is none.
long long FileSize(const std::string &path);
