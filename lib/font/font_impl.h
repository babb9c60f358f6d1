// Helpers shared inside the font family: reads from a font's image in a file
// or in memory, the one parser of the header and definitions, the look-up of a
// code point's definition, and the links to the message window and the region
// geometry of the menu drawing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "lib/font/font.h"

// Size in bytes of the open file fd; 0 when it cannot be told.
uint64_t FontFileSize(int fd);

// Reads exactly size bytes at the file's current position; 1 on success.
int FontReadAll(int fd, void *buffer, size_t size);

// Bytes of the font's image: the image in memory, else the open file.
uint64_t FontImageSize(const UCFont *font);

// Reads size bytes at offset of the font's image (memory or file); 1 when all
// of them were there.
int FontReadAt(const UCFont *font, uint64_t offset, void *buffer, size_t size);

// The one parser of a font: reads the header and the definitions from the
// font's image (memory or file, already set in the record) and reserves the
// glyph cache. 1 on success; 0 for a bad header or a failed allocation, logged
// with name; the image is given up then, except after a failed cache
// allocation (the record keeps image and definitions until it is freed).
int FontLoadTables(UCFont *font, const char *name);

// The definition of a code point among the font's definitions, or null.
const byte *FontFindDef(const UCFont *font, dword unicode);

// Shows the font-missing message window (title: the program's name).
void FontShowMissing(const char *text);

// Width of an OSD region, 0 when it is not known.
dword FontRegionWidth(word rgn);
