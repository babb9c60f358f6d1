// Box-path file calls that never go through a link. A hostile disk may hold
// links where the program expects its own files and folders, pointing anywhere
// on the host (a receiver's disk attached to a PC can point into the PC's own
// files). These calls resolve a box path one component at a time below its
// anchor and never follow a link on the way.
#pragma once

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

extern "C" {
// The simulated receiver's fault hook (absent on the box): nonzero when this
// call of the named host operation must fail. Every call below that touches
// the host asks it once under one of these names.
int SimHostFault(const char *name) __attribute__((weak));
}

// The names the calls of this family count under.
#define BOX_FAULT_OPEN "host_open"       // opening or creating a file
#define BOX_FAULT_READ "host_read"       // reading from a file or a pipe
#define BOX_FAULT_WRITE "host_write"     // writing to a file
#define BOX_FAULT_RENAME "host_rename"   // renaming
#define BOX_FAULT_LINK "host_link"       // a hard or symbolic link
#define BOX_FAULT_UNLINK "host_unlink"   // removing a file, link or empty folder
#define BOX_FAULT_STAT "host_stat"       // status of an entry
#define BOX_FAULT_MKDIR "host_mkdir"     // making a folder
#define BOX_FAULT_READDIR "host_readdir" // opening or reading a folder listing
#define BOX_FAULT_SYSTEM "host_system"   // running a command or a tool

// Fault counts: opening or creating a file counts as host_open,
// BoxIsRegularFile, BoxIsRealFolder and BoxFileId as host_stat, BoxMakeFolder as
// host_mkdir, BoxUnlink as host_unlink, BoxRenameReplace as host_rename.
// BoxOpenAppend is the logs' call and is never faulted: the log is where a
// failure is told. BoxOpenFolderOf and BoxOpenFolder are steps of the others.

// The anchor is the disk "/mnt/hd" for paths below it (the disk itself may be
// a link: the simulator's --disk), the box root for other absolute paths and
// the working folder for relative ones. A link in any folder position of the
// rest, or a "..", makes a call fail. Descriptors are close-on-exec.

// The folder that holds the last component of boxPath, opened without
// following a link; *name points at that last component inside boxPath.
// Returns the folder's descriptor, or -1 (errno set) when a component is a
// link, "..", missing or no folder, or the path has no last component.
int BoxOpenFolderOf(const char *boxPath, const char **name);
// The folder boxPath itself, opened as BoxOpenFolderOf opens its parent (the
// anchor itself is allowed); -1 when it is no real folder.
int BoxOpenFolder(const char *boxPath);

// Opens the regular file at boxPath with the open(2) flags (O_RDONLY, O_WRONLY
// or O_RDWR, optionally O_APPEND or O_TRUNC; never O_CREAT). Returns the
// descriptor, or -1 with errno set: ENOENT (missing), ELOOP or ENOTDIR (a link
// in its place or on the way), EISDIR or EINVAL (a folder or something other
// than a regular file in its place).
int BoxOpenRegular(const char *boxPath, int flags);
// Creates the file at boxPath anew (O_CREAT | O_EXCL with the given access
// flags and mode): whatever was in its place before (a file of an earlier run, a
// link, a pipe) is removed first, a link itself and never what it points to, so
// what is written lands in a new regular file. A folder in its place fails
// (EISDIR). *replaced (when given) is 1 when a link or other non-regular entry
// had to go. Returns the descriptor or -1.
int BoxCreateNew(const char *boxPath, int flags, int mode, int *replaced);
// Opens the regular file at boxPath for appending, creating it (mode) when it is
// missing; a link or other non-regular entry in its place is replaced by a new
// regular file as BoxCreateNew does (*replaced = 1). A regular file that cannot
// be opened is left alone. Returns the descriptor or -1.
int BoxOpenAppend(const char *boxPath, int mode, int *replaced);
// stdio forms: mode "r"/"rb" or "r+"/"r+b"/"rb+" for BoxFopenRegular, "w"/"wb"
// or "w+"/"w+b"/"wb+" for BoxFcreateNew. Null on failure.
FILE *BoxFopenRegular(const char *boxPath, const char *mode);
FILE *BoxFcreateNew(const char *boxPath, const char *mode, int *replaced);
// 1 when boxPath is a regular file reached without any link; 0 otherwise.
int BoxIsRegularFile(const char *boxPath);
// 1 when boxPath is a folder reached without any link, itself no link.
int BoxIsRealFolder(const char *boxPath);
// Makes the folder boxPath (mode) when it is missing; a link, pipe or device in
// its place is removed first (*replaced = 1), a regular file there stays (and
// the call fails). Its parent must be a real folder. Returns 1 when a real
// folder is there afterwards.
int BoxMakeFolder(const char *boxPath, int mode, int *replaced);
// Sets the modification time and, unless atime is negative, the access time
// of the regular file at boxPath (Unix seconds) without following a link; 1 on
// success.
int BoxSetFileTimes(const char *boxPath, long long atime, long long mtime);
// Removes the entry at boxPath (a file, or a link itself; never a folder,
// errno EISDIR) reached without any link on the way; 1 when it was removed.
int BoxUnlink(const char *boxPath);
// Renames the regular file at fromBoxPath to toBoxPath, both reached without
// any link on the way, in one step: what stood at toBoxPath (a file, a pipe, or
// a link itself) is replaced, a folder there makes the call fail. Meant for a file the
// program has just written whole taking the place of its old copy. 1 on success.
int BoxRenameReplace(const char *fromBoxPath, const char *toBoxPath);
// Device and inode of the entry at boxPath (a link's own, not its target's)
// reached without any link on the way; 1 when known.
int BoxFileId(const char *boxPath, unsigned long long *dev, unsigned long long *ino);

// ---------------------------------------------------------------- mapped calls
// The system's own call on the host path of a box path (BoxPath), links
// followed as that call follows them; for files the program does not write
// through (recordings being read, the box's own tools) and for the steps of
// the never-replacing rename. Results as the family's: 1 on success, 0 (errno
// set) on failure, unless said otherwise.
int BoxStat(const char *boxPath, struct stat *st);
int BoxLstat(const char *boxPath, struct stat *st);
// access(2) with mode (R_OK...), counted as a status call.
int BoxAccess(const char *boxPath, int mode);
// open(2) with flags and mode; the descriptor (close-on-exec) or -1.
int BoxOpen(const char *boxPath, int flags, int mode);
FILE *BoxFopen(const char *boxPath, const char *mode);
// rename(2): what stands at toBoxPath is replaced.
int BoxRename(const char *fromBoxPath, const char *toBoxPath);
// link(2): never replaces; EEXIST when toBoxPath is taken.
int BoxLink(const char *fromBoxPath, const char *toBoxPath);
// A symbolic link at boxPath holding target as it is (a host path).
int BoxSymlink(const char *target, const char *boxPath);
int BoxMkdir(const char *boxPath, int mode);
int BoxRmdir(const char *boxPath);
// unlink(2) of the mapped path, a link in a folder position followed.
int BoxUnlinkMapped(const char *boxPath);
DIR *BoxOpendir(const char *boxPath);

// ---------------------------------------------------------------- data and commands
// fread/fwrite/fgets and read/write with the fault hook in front. A faulted
// call transfers nothing, sets errno (EIO, ENOSPC for a write) and marks the
// stream, so that BoxFerror tells it from the end of the file.
size_t BoxFread(void *buf, size_t size, size_t count, FILE *f);
size_t BoxFwrite(const void *buf, size_t size, size_t count, FILE *f);
char *BoxFgets(char *line, int size, FILE *f);
// ferror(f), or a faulted call on f since it was opened by this family.
int BoxFerror(FILE *f);
// fclose(f); forgets a fault mark of f.
int BoxFclose(FILE *f);
ssize_t BoxRead(int fd, void *buf, size_t n);
ssize_t BoxWrite(int fd, const void *buf, size_t n);
// readdir(3); null at the end or on failure (errno set then, 0 at the end).
struct dirent *BoxReaddir(DIR *dir);
// fdopendir(3) of a descriptor from BoxOpenFolder, counted as a listing.
DIR *BoxFdopendir(int fd);
// system(3), popen(3) and fork(2) with the hook in front: -1 (system, fork)
// or null (popen) when faulted, as when no process can be made.
int BoxSystem(const char *command);
FILE *BoxPopen(const char *command, const char *mode);
pid_t BoxFork(void);
