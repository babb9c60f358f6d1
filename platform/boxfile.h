// Box-path file calls that never go through a link. A hostile disk may hold
// links where the program expects its own files and folders, pointing anywhere
// on the host (a receiver's disk attached to a PC can point into the PC's own
// files). These calls resolve a box path one component at a time below its
// anchor and never follow a link on the way.
#pragma once

#include <stdio.h>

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
// Removes the entry at boxPath (a file, or a link itself; never a folder)
// reached without any link on the way; 1 when it was removed.
int BoxUnlink(const char *boxPath);
// Renames the regular file at fromBoxPath to toBoxPath, both reached without
// any link on the way, in one step: what stood at toBoxPath (a file, a pipe, or
// a link itself) is replaced, a folder there makes the call fail. Meant for a file the
// program has just written whole taking the place of its old copy. 1 on success.
int BoxRenameReplace(const char *fromBoxPath, const char *toBoxPath);
// Device and inode of the entry at boxPath (a link's own, not its target's)
// reached without any link on the way; 1 when known.
int BoxFileId(const char *boxPath, unsigned long long *dev, unsigned long long *ino);
