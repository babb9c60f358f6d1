// Limits and helpers shared by the recording file operations.
#pragma once

#include <stddef.h>

// Full paths are handled in 512-byte buffers, names and extensions in 128.
constexpr size_t HDD_PATH_SIZE = 512;
constexpr size_t HDD_NAME_SIZE = 128;

// The firmware finds its temporary recording by a name that begins so.
constexpr char HDD_TEMP_REC_PREFIX[] = "__temprec__";

// 1 when the box path names anything at all, a dangling link included: such
// a name is taken, since no rename may replace it.
int HDD_EntryExists(const char *boxPath);

// Number of sidecar kinds that travel with a recording.
constexpr int HDD_SIDECAR_COUNT = 5;

// SeparateFileNameComponents with Name and Ext of HDD_PATH_SIZE bytes, not cut
// to 127: the sidecars of a name too long for the firmware (which the name
// repair shortens) are found by their whole names.
void HDD_SplitName(const char *FileName, char *Path, char *Name, char *Ext, int *Index, int *isRec,
                   int *isDel);

// Builds the name of sidecar kind k (0 header, 1 nav, 2 cut list, 3 cut list
// backup, 4 subtitles) of the recording whose components are given, into out
// (HDD_PATH_SIZE bytes). Returns 1, or 0 when the name does not fit.
int HDD_SidecarName(int k, const char *Path, const char *Name, const char *Ext, int Index,
                    int isDel, char *out);

// Makes the box path NewPath (HDD_PATH_SIZE bytes) free for the whole file set
// of the recording OldPath: the recording name itself and every sidecar name
// that OldPath actually has. Like MakeUniqueFileName, but a name whose sidecar
// would land on an existing file counts as taken, so that no sidecar is ever
// overwritten. For a file that is not a recording only its own name counts.
void HDD_MakeUniqueSet(const char *OldPath, char *NewPath);

// Renames every existing sidecar of the recording at box path OldPath to the
// matching name of NewPath, in the order header, nav, cut, cut backup,
// subtitles; a missing sidecar or a failed rename is passed over, and a target
// that exists is never replaced. With printDiag, the subtitle pair is echoed
// to the console just before the subtitle rename.
void HDD_RenameSidecars(const char *OldPath, const char *NewPath, int printDiag);

// The rename of HDD_Rename; the final new path (after making it unique) is
// copied to FinalPath (HDD_PATH_SIZE bytes) when that is not null.
int HDD_RenameSet(const char *FileName, const char *NewFileName, char *FinalPath);
