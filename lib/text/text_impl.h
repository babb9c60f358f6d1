// Helpers shared inside the text family: byte access to char strings and the
// code table behind a table number.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "lib/text/text.h"

// The bytes of a char string, unsigned.
inline const unsigned char *TextBytes(const char *s) { return (const unsigned char *)s; }
inline unsigned char *TextBytes(char *s) { return (unsigned char *)s; }

// The 96-entry table for a table number: ISO/IEC 8859-n for 1-11 and 13-16,
// ISO/IEC 6937 for every other number.
const uint16_t *TextLookupTable(uint8_t table);

// Number of bytes of the leading selector of text (0 when there is none).
inline int TextSelectorLength(const char *text) { return (int)(SkipCharTableBytes(text) - text); }

// Length of the selector that opens the n bytes at p, never more than n: 0
// for none (n = 0, or a first byte 0x00 or 0x20 and above), 3 for 0x10 0x00 t
// (its zero belongs to the selector), 2 for 0x1F id, 1 for any other byte
// below 0x20. A table number or id that is 0 is the text's terminator and
// not part of the selector.
size_t TextSelectorSize(const unsigned char *p, size_t n);

// Length (2 to 4) of the valid multi-byte UTF-8 sequence that starts the n
// bytes at p, or 0 when none starts there within them (same rules as
// isUTF8Char, but nothing at or beyond p + n is read).
int TextUTF8Size(const unsigned char *p, size_t n);

// Pointer n characters after p (no selector handling), or to the terminator
// when fewer remain; n <= 0 gives p.
char *TextAdvance(const char *p, int n);
