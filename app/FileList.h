// The file list builder: one pass over the recordings folder that does the
// cheap repairs on every recording (orphaned sidecars, invalid names, missing
// .inf files, broken time stamps, the stale TS flag) and writes each recording
// that needs expensive work, with its action flags, to the process list.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// Raw output of find and the process list ("%2.2x <path>\n" per recording).
#define FILELIST_RAW "/mnt/hd/tmp/MvtFileList.txt"
#define FILELIST_PROCESS "/mnt/hd/tmp/MvtFileListProcess.txt"

// Runs find over folder (a box folder such as "/mnt/hd/DataFiles"; only its
// top level unless recursive; other file systems only with otherFileSystems),
// repairs every recording found and writes the process list. Sets
// NrOfFilesToProcess and TotalFileSize, resets FileSizeProcessed. Returns 1
// when the process list has been written whole; 0 when the raw list cannot be
// read, or the process list cannot be created or written (a cut list is
// removed), all logged.
int BuildFileList(const char *folder, int recursive, int otherFileSystems);
// One line find printed for folder (a host path, its line feed removed): 1
// when it names a recording of the search, the line then turned into that
// recording's box path in place (size bytes room); 0 for a line outside the
// folder, a box path that would not fit, a folder name ending in '-' or a
// name without ".rec" or ".mpg", the line then unchanged. Says nothing about
// what is on the disk.
int FileListTakeLine(char *line, size_t size, const char *folder);

// The action flags (DoQuorrelScan | DoNavScan | DoADMove | DoStrip) of the
// recording at path, from its crypt flag and scan flags. Unless Scanned and
// DoNotScan are both set, asks for its nav file (an empty one is deleted) and
// its service type.
uint8_t FileListFlags(const char *path, byte Crypt, byte Scanned, byte DoNotScan,
                      byte HasBeenStripped, byte ToBeStripped);

// 1 when the recording with these flags goes on the process list. A CI+
// recording that would only be nav-scanned is not listed; when it was never
// scanned this is logged and mvt_HasBeenScanned set, so it is told once.
int FileListShouldList(const char *path, uint8_t flags, byte Scanned, byte DoNotScan);
