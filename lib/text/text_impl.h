// Helpers shared inside the text family: byte access to char strings and the
// code table behind a table number.
#pragma once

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

// Pointer n characters after p (no selector handling), or to the terminator
// when fewer remain; n <= 0 gives p.
char *TextAdvance(const char *p, int n);
