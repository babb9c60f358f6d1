// Recording file operations: a recording travels with its sidecars (".inf",
// ".nav", ".cut", ".cut.bak", ".srt", each with a trailing ".del" marker when
// the recording has one); these calls move and rename the whole set, find free
// names, take names apart, tell whether a file is in use, and answer small file
// queries. Paths may be of any kind the path family converts; results are 1/0.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// ---- moving and renaming a recording with its sidecars
int HDD_Move(const char *FileName, const char *FromDir, const char *ToDir);
int HDD_Rename(const char *FileName, const char *NewFileName);
// Renames one box path (file or folder, any file system) to another without
// ever replacing an existing entry, race-free; 1 on success, 0 when the new
// name is taken or the rename fails. Every rename that must not replace
// anything goes through it.
int HDD_RenameNoReplace(const char *From, const char *To);

// ---- file names
void MakeUniqueFileName(char *FileName);
void SeparateFileNameComponents(const char *FileName, char *Path, char *Name, char *Ext,
                                int *Index, int *isRec, int *isDel);
int FixInvalidFileName(char *FileName);
// The name part of FixInvalidFileName, with no file access: the repaired form
// of the file name Name (no folder) on a firmware with UTF-8 names (UTF8Names
// 1) or 8-bit ones, written to Repaired (HDD_REPAIRED_NAME_SIZE bytes, always
// terminated). Returns 2 when Repaired holds an acceptable new name, 1 when
// Name needs no repair (Repaired equals it), 0 when the name has no
// acceptable repair or is the firmware's temporary recording.
constexpr size_t HDD_REPAIRED_NAME_SIZE = 1544;
int HDD_RepairFileName(const char *Name, int UTF8Names, char *Repaired);
// 1 when NewName may replace the file name OldName (names without folder):
// not empty, ".", "..", newly hidden, the firmware's temporary recording, too
// long for the file system with the sidecars, and a recording stays a
// recording with the same extension; else 0.
int HDD_isAcceptableRepair(const char *OldName, const char *NewName);

// ---- use by playback or recording
int HDD_isFileInUse(const char *FileName);

// ---- file queries
int HDD_Exist(const char *FileName);
dword HDD_GetFileTimeByFileName(const char *FileName);
uint64_t HDD_GetInodeByFileName(const char *FileName);
uint64_t HDD_GetInodeByTypeFile(TYPE_File *File);
