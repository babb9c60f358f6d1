// Helpers and state shared inside the path family: bounded text building, the
// "/mnt/hd" prefix, the firmware's TAP table layout and the change-directory
// success value.
#pragma once

#include <stddef.h>

#include "lib/path/path.h"

// The firmware's TAP table: one entry per running application.
//   OFFSET SIZE CONTENT
//   0      40   not used here
//   40     4    32-bit address of the application's directory record
// Directory record:
//   OFFSET SIZE CONTENT
//   0      4    not used here
//   4      4    32-bit address of the current directory text ("/mnt/hd/...")
constexpr size_t TAPTABLE_DIRRECORD = 40;
constexpr size_t TAPTABLE_ENTRY_SIZE = 44;
static_assert(TAPTABLE_DIRRECORD + 4 == TAPTABLE_ENTRY_SIZE, "TAP table entry layout");
constexpr size_t DIRRECORD_PATH = 4;

// The mount point of the disk as the system library sees it.
#define BOX_DISK "/mnt/hd"
constexpr size_t BOX_DISK_LEN = 7;

// Value TAP_Hdd_ChangeDir returns on success, and whether it still has to be learned.
extern dword ChDirSuccessful;
extern int ReturnTypeToBeChecked;

// Appends src to the text in dst (size bytes); 0 (dst unchanged) if it would not fit.
int PathAppend(char *dst, size_t size, const char *src);
// Appends '/' unless the text already ends with one; 0 if it would not fit.
int PathAddSlash(char *dst, size_t size);
// The text after a leading "/mnt/hd" that is followed by '/' or the end; null
// when path does not lie on the disk.
const char *PathBelowDisk(const char *path);
// The current TAP folder into dst (size bytes); 0 on success, -3 without the
// firmware's TAP table; -1 when the folder does not fit (dst emptied).
int PathCurrentDir(char *dst, size_t size);
