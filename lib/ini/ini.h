// The ini store: one small settings text held in memory at a time. It searches
// and edits the raw text instead of parsing it, so comments, blank lines,
// section lines, unknown keys, their order and their line ends are written back
// exactly as they were read. Keys are matched case-insensitively, values are
// taken verbatim (nothing is trimmed).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- limits
constexpr size_t INI_KEY_MAX = 78;        // a caller's key is cut to this many characters
constexpr size_t INI_SEARCH_MAX = 79;     // key plus "="
constexpr dword INI_OPEN_GRANULE = 512;   // a file of L bytes gets ((L / 512) + 2) * 512
constexpr dword INI_GROW_GRANULE = 1024;  // growth: once, to the next multiple above

// ---------------------------------------------------------------- location codes
// Results of INILocateFile / INIOpenFile; INISaveFile takes them as the target.
enum : dword {
  INILOCATION_NotFound = 0,      // locate: not found; open: failure; save: /ProgramFiles
  INILOCATION_NewFile = 1,       // open: no file, an empty store was created; save: /ProgramFiles
  INILOCATION_AtCurrentDir = 2,  // the current directory
  INILOCATION_AtAppDir = 3,      // /ProgramFiles/Settings/<application folder>
  INILOCATION_AtSettingsDir = 4, // /ProgramFiles/Settings
  INILOCATION_AtProgramsDir = 5, // /ProgramFiles
};

// ---------------------------------------------------------------- state
// The whole text, NUL-terminated, from TAP_MemAlloc; null while no store is open.
extern char *INIBuffer;
// Capacity of INIBuffer in bytes; 0 while closed.
extern dword BufferSize;
// 1 while the open store was created without a file (INIOpenFile's code 1):
// saving it then never replaces a file, as it holds nothing of one.
extern int INIStoreIsNew;

// ---------------------------------------------------------------- files
// Looks for FileName in the current directory (2), the application folder below
// /ProgramFiles/Settings (3, only for a non-empty AppName not starting with '/'),
// /ProgramFiles/Settings (4) and /ProgramFiles (5), in that priority, and leaves
// the TAP current directory in the folder where it was found (unchanged when it
// was not found). 0 when not found or FileName is null.
dword INILocateFile(const char *FileName, const char *AppName);
// Opens the store on FileName (searched as INILocateFile does) and restores the
// current directory. 2-5: the file was read (a text not ending in CR or LF gets
// CR LF appended); 1: no such file, an empty 512-byte store was created;
// 0: failure (a buffer left behind by a failed read is freed by INICloseFile).
// An open store is replaced, not freed: close it first.
dword INIOpenFile(const char *FileName, const char *AppName);
// Writes the whole text (up to its NUL) to FileName at the place the location
// code names (0 and 1 count as 5; folders for 3 and 4 are created when
// missing). 1 when written; 0 for a code above 5,
// code 3 without AppName, no open store or a failed write. The text is written
// to a new file first and takes the old one's place only when written whole,
// so a failure leaves the old file as it was; a store opened without a file
// never replaces one. Keeps the store open and restores the current directory.
int INISaveFile(const char *FileName, dword Location, const char *AppName);
// Frees the text; INIBuffer null, BufferSize 0. Safe when nothing is open.
void INICloseFile(void);

// ---------------------------------------------------------------- reading
// Copies the value of Key (at most MaxLength - 1 characters, terminated) into
// Value, or DefaultValue when the key is missing or its value empty. 0 (Value
// untouched) when a pointer is null or MaxLength is 0, else 1.
int INIGetString(const char *Key, char *Value, const char *DefaultValue, dword MaxLength);
// The decimal value of Key (optional leading '-') clamped to [MinValue,
// MaxValue]; DefaultValue unclamped when the key is missing, empty or not a
// number; 0 for a null Key. At most 11 value characters are examined.
int INIGetInt(const char *Key, int DefaultValue, int MinValue, int MaxValue);
// As INIGetInt for a hexadecimal value without prefix (either case, at most 8
// digits examined), clamped unsigned.
dword INIGetHexDWord(const char *Key, dword DefaultValue, dword MinValue, dword MaxValue);
// 1 when the open store holds a non-comment occurrence of Key followed by "=".
int INIKeyExists(const char *Key);

// ---------------------------------------------------------------- writing
// Replaces the value of the first non-comment occurrence of Key (the line then
// carries Key in the caller's spelling) or appends Key=Value CR LF. Nothing
// happens for a null pointer, no open store, or a text that would not fit after
// one growth step of the capacity.
void INISetString(const char *Key, const char *Value);
// Sets the value formatted with "%d".
void INISetInt(const char *Key, int Value);
// Sets the value formatted with "%08x".
void INISetHexDWord(const char *Key, dword Value);

// ---------------------------------------------------------------- search
// Finds the first occurrence of the search text Key (the caller's key with "="
// appended) that is not directly preceded by '#' or ';'. *Start: its first
// character, or null. *End: the last character before the line end (the '='
// itself for an empty value), null when not found or when no line end follows;
// never beyond *Start + MaxEntrySize - 1. Nothing is written for a null
// out-pointer or MaxEntrySize 0; without an open store only *Start (null).
void INIFindStartEnd(const char *Key, char **Start, char **End, dword MaxEntrySize);
