// Small helpers of the per-file pipeline: whether a recording is played or
// recorded, the stripping tool's presence, the scanned flag, the move to the
// auto-descramble folder and a human-readable file size.
#pragma once

#include <stdint.h>

// 1 when the firmware plays this recording (play mode 2, or 5 and above, with a
// file named): the played file and path + ".inf" have the same inode. Else 0.
int isPlayback(const char *path);
// 1 when one of the recording slots writes into this file (same inode); else 0.
int isRecording(const char *path);
// 1 when the stripping tool "/mnt/hd/ProgramFiles/Trimwell" exists as a regular
// file (a link there does not count); its mode is then set to read and execute
// for everybody. Else 0.
int hasTrimwell(void);
// Sets mvt_HasBeenScanned in the recording's .inf, leaving the other flags.
int SetMvtScannedFlag(const char *path);  // 0 when the header could not take it
// Clears it again, so that the next run takes the recording up once more.
void ClearMvtScannedFlag(const char *path);
// Moves the recording and its sidecars from its folder into
// "/mnt/hd/DataFiles/AutoDescramble". A path without '/' is left alone, and so
// is every recording while that folder is no real folder (a link, say); a
// failed move is logged. Returns 1 when the recording was moved, else 0.
int MoveToAutoDescramble(const char *path);
// Writes "%d B", "%.1f kB", "%.1f MB", "%.1f GB" or "%.1f TB" for size into out
// (at least 24 bytes); nothing happens when out is null.
void FileSizeToString(uint64_t size, char *out);
