// Helpers shared inside the font family: the size of an open font file, the
// look-up of a code point's definition, and the links to the message window
// and the region geometry of the menu drawing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "lib/font/font.h"

// Size in bytes of the open file fd; 0 when it cannot be told.
uint64_t FontFileSize(int fd);

// Reads exactly size bytes at the file's current position; 1 on success.
int FontReadAll(int fd, void *buffer, size_t size);

// The definition of a code point among the font's definitions, or null.
const byte *FontFindDef(const UCFont *font, dword unicode);

// Shows the font-missing message window (title: the program's name).
void FontShowMissing(const char *text);

// Width of an OSD region, 0 when it is not known.
dword FontRegionWidth(word rgn);
