// Recording file operations: a recording travels with its sidecars (".inf",
// ".nav", ".cut", ".cut.bak", ".srt", each with a trailing ".del" marker when
// the recording has one); these calls move and rename the whole set, find free
// names, take names apart, tell whether a file is in use, and answer small file
// queries. Paths may be of any kind the path family converts; results are 1/0.
#pragma once

#include <stdint.h>

#include "platform/tap.h"

// ---- moving and renaming a recording with its sidecars
int HDD_Move(const char *FileName, const char *FromDir, const char *ToDir);
int HDD_Rename(const char *FileName, const char *NewFileName);

// ---- file names
void MakeUniqueFileName(char *FileName);
void SeparateFileNameComponents(const char *FileName, char *Path, char *Name, char *Ext,
                                int *Index, int *isRec, int *isDel);
int FixInvalidFileName(char *FileName);

// ---- use by playback or recording
int HDD_isFileInUse(const char *FileName);

// ---- file queries
int HDD_Exist(const char *FileName);
dword HDD_GetFileTimeByFileName(const char *FileName);
uint64_t HDD_GetInodeByFileName(const char *FileName);
uint64_t HDD_GetInodeByTypeFile(TYPE_File *File);
