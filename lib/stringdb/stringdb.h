// A string list: distinct NUL-terminated strings back to back in one heap
// buffer, with a read cursor. Strings are named by their byte offset from the
// buffer start, which stays valid when the buffer grows and moves; pointers
// from StringDBGet do not.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- record
// The bytes from DBEnd to the end of the buffer are zero, and at least one
// follows the last string, so a cursor at DBEnd sees an empty string.
struct StringDB {
  dword DBSize;  // bytes allocated
  char *DB;      // start of the strings; null when nothing is allocated
  char *DBPtr;   // cursor: start of the current string
  char *DBEnd;   // first free byte after the last string
};

constexpr dword STRINGDB_GROW_STEP = 4096;

// ---------------------------------------------------------------- life
// Allocates and zeroes InitialSize bytes (none for 0); cursor and end at the
// start. 1 on success or for size 0; 0 for a null list or a failed allocation
// (the list is then empty with size 0).
int StringDBInit(StringDB *List, dword InitialSize);
// Frees the buffer and leaves an empty list of size 0; 1 unless the list is null.
int StringDBDestroy(StringDB *List);

// ---------------------------------------------------------------- strings
// Adds Text unless it is present; the offset of the stored or present text.
// 0 for a null list or text or a failed allocation (0 is also the first offset).
dword StringDBAdd(StringDB *List, const char *Text);
// The string at that offset; null for a null list, no buffer, or an offset
// outside the buffer.
char *StringDBGet(StringDB *List, dword Offset);

// ---------------------------------------------------------------- cursor
// Offset of the cursor; 0 for a null list.
dword StringDBCurrent(StringDB *List);
// Moves the cursor to the following string and returns its offset; 0 with the
// cursor unchanged when it already stands at the end.
dword StringDBNext(StringDB *List);
// 1 for a null list, a list without buffer, or a cursor on an empty string.
int StringDBEOF(StringDB *List);
