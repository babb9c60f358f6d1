// Helpers shared inside the ini family: the search text of a key, the growth
// rule of the capacity and the number conversion of the getters.
#pragma once

#include "lib/ini/ini.h"

// Writes the caller's key, cut to INI_KEY_MAX characters, followed by "=" into
// search (INI_SEARCH_MAX + 1 bytes). Returns the length of the search text.
size_t INIMakeSearchText(const char *key, char *search);

// The capacity after one growth step: the next multiple of INI_GROW_GRANULE
// above capacity; 0 when that would not fit in 32 bits.
dword INIGrowCapacity(dword capacity);

// A base-10 or base-16 string-to-unsigned conversion as the box's 32-bit C
// library does it: an optional '-' (base 10 only) negates the result modulo
// 2^32, a value beyond 32 bits gives 0xFFFFFFFF, conversion stops at the first
// character that is not a digit of the base.
dword INIStrToU32(const char *text, int base);
