// Paths and the TAP directory stack: the five kinds of path the plug-in meets
// (file names, folders and files below the TAP disk root or below /mnt/hd), the
// conversion between them, a stack of TAP current directories, the path behind
// a firmware file handle, and whether another application started this one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- path kinds
enum : int {
  PATH_KIND_NAME = 0,           // Film.rec
  PATH_KIND_TAP_FOLDER = 1,     // /DataFiles/
  PATH_KIND_LINUX_FOLDER = 2,   // /mnt/hd/DataFiles/
  PATH_KIND_TAP_FILE = 3,       // /DataFiles/Film.rec
  PATH_KIND_LINUX_FILE = 4,     // /mnt/hd/DataFiles/Film.rec
};

// ---------------------------------------------------------------- limits
constexpr size_t PATH_MAX_BOX = 512;      // every path buffer handed to this family
constexpr int TAPDIRSTACK_ENTRIES = 16;
constexpr size_t TAPDIRSTACK_ENTRY_SIZE = 200;

// ---------------------------------------------------------------- state
extern char TAPDirStack[TAPDIRSTACK_ENTRIES][TAPDIRSTACK_ENTRY_SIZE];
extern int TAPDirStackDepth;  // index of the top entry, -1 when empty
extern int TAP_TableIndex;    // this application's entry in the firmware's TAP table, -1 unknown

// ---------------------------------------------------------------- kinds and conversion
// The kind of path (PATH_KIND_*); 0 for null or empty. A folder name without
// its trailing '/' counts as a folder only when it exists.
int GetPathType(const char *path);
// Writes source converted to wantedKind into destination (PATH_MAX_BOX bytes).
// An empty destination means the conversion is not possible (or the result
// would not fit); nothing is written when source or destination is null.
void ConvertPathType(const char *source, char *destination, int wantedKind);

// ---------------------------------------------------------------- current directory and stack
// Writes the current TAP folder ("/DataFiles", no trailing '/') into destination
// (PATH_MAX_BOX bytes, may be null); 0 on success, -3 when the firmware's TAP
// table or this application's entry cannot be found (destination emptied).
int HDD_TAP_GetCurrentDir(char *destination);
// Saves the current TAP folder on the stack; 1 on success, 0 when the stack is
// full or the folder cannot be read (the depth is then unchanged).
int HDD_TAP_PushDir(void);
// Changes back to the folder on top of the stack and removes it; the result of
// HDD_ChangeDir, 0 when the stack is empty.
int HDD_TAP_PopDir(void);
// Changes the TAP current directory to a folder of any kind; 1 on success.
int HDD_ChangeDir(const char *folder);

// ---------------------------------------------------------------- files
// Copies the absolute path behind a firmware file handle into destination
// (PATH_MAX_BOX bytes, emptied first); 1 on success, 0 for a null handle,
// destination, record or path.
int HDD_GetAbsolutePathByTypeFile(TYPE_File *file, char *destination);
// For a file of any kind stores its inode number and size (either output may be
// null; links are not followed); 1 when the file could be examined, else 0.
int HDD_GetFileSizeAndInode(const char *fileName, uint64_t *inode, uint64_t *size);

// ---------------------------------------------------------------- start-up
// 1 when another application started this one (it leaves a System V shared
// memory segment with key 0x15228 and size 12), else 0.
int HDD_TAP_StartedByTAP(void);
