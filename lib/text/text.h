// Text encodings and string helpers: broadcast texts in the DVB character
// tables (optionally opened by a table selector) to UTF-8, UTF-8 back to 8-bit
// Latin, UTF-8 decoding, character-aware string editing and file-name cleaning.
// Strings are zero-terminated bytes; a "character" is one valid UTF-8 sequence
// or, failing that, one byte. Changed strings stay in the caller's buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------- limits
constexpr int TEXT_TABLE_ENTRIES = 96;          // bytes 0xA0 to 0xFF of a code table
constexpr int BIG5_TRANSLATION_PAIRS = 13710;   // pairs before the terminating zero pair
constexpr int ISO6937_COMPOSITIONS = 53;        // diacritical mark + letter -> U+00C0..U+00FF
constexpr int UTF8_CASE_TABLE_SIZE = 64;        // 30 two-byte characters, zero-padded
constexpr int ANSI_CASE_TABLE_SIZE = 30;        // 29 bytes and a terminator
constexpr size_t VALID_FILENAME_WORK_SIZE = 512; // work buffer of MakeValidFileName
constexpr size_t VALID_FILENAME_MAX_OUT = 126;  // ValidFileName stops once it holds this many bytes

// ---------------------------------------------------------------- table numbers
// 0: ISO/IEC 6937 with composition of diacritical marks; 1-11 and 13-16:
// ISO/IEC 8859-n; 12 and 17-255: ISO/IEC 6937 without composition.
constexpr uint8_t TEXT_TABLE_ISO6937 = 0;
constexpr uint8_t TEXT_TABLE_DEFAULT_LATIN = 9;  // ISO/IEC 8859-9, the usual default

// ---------------------------------------------------------------- character classes of isLegalChar
enum : int {
  LC_CONTROL = 1,   // control bytes (but line feed), lone 0x7F and 0x81-0x9F (but 0x8A, 0x91, 0x92)
  LC_LINEBREAK = 2, // line feed 0x0A and the DVB line break 0x8A
  LC_FILENAME = 4,  // the nine bytes " * / : < > ? \ |
  LC_NONASCII = 8,  // everything outside 0x20 to 0x7E
};

// ---------------------------------------------------------------- code tables (generated)
// 96 code points for the bytes 0xA0 to 0xFF each; 0 marks an unassigned byte.
extern const uint16_t UTFLookupISO8859_1[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_2[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_3[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_4[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_5[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_6[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_7[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_8[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_9[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_10[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_11[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_13[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_14[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_15[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO8859_16[TEXT_TABLE_ENTRIES];
extern const uint16_t UTFLookupISO6937[TEXT_TABLE_ENTRIES];

// One ISO/IEC 6937 composition: non-spacing diacritical byte, base letter, result.
struct ISO6937Composition {
  uint8_t Diacritic;
  uint8_t Letter;
  uint16_t CodePoint;
};
extern const ISO6937Composition ISO6937CompositionTable[ISO6937_COMPOSITIONS];

// {Big5 code (lead byte high), Unicode code point}, ascending by Big5 code,
// followed by one {0, 0} pair.
extern const uint16_t Big5Translation[BIG5_TRANSLATION_PAIRS + 1][2];

// Case tables of LowerCase: matching positions are upper/lower pairs.
extern const char UTF8Upper[UTF8_CASE_TABLE_SIZE];
extern const char UTF8Lower[UTF8_CASE_TABLE_SIZE];
extern const char AnsiUpper[ANSI_CASE_TABLE_SIZE];
extern const char AnsiLower[ANSI_CASE_TABLE_SIZE];

// ---------------------------------------------------------------- broadcast text and encodings
// Pointer to the first byte after a leading character-table selector of the C
// string text (text itself when there is none); never beyond the text's first
// zero byte, so 0x10 0x00 n counts as 0x10 alone here. Null gives null.
char *SkipCharTableBytes(const char *text);
// Converts a broadcast text to UTF-8. The text is read from the sourceSize
// bytes at source only: it ends at its terminator (a 0x0000 unit for a
// two-byte text) or at the end of that buffer, whatever its selector says.
// The result goes into destination (destinationSize bytes, always
// terminated), cut after its last whole character when it does not fit; 3
// bytes per source byte plus 1 always suffice. 0 for null arguments or a
// destinationSize of 0; 1 for an empty, UTF-8 (0x15) or two-byte (0x14)
// text; otherwise 1 when at least one 8-bit byte went through a table, 0 when
// the text was plain ASCII or UTF-8 already.
int StrToUTF8(const char *source, size_t sourceSize, char *destination, size_t destinationSize,
              uint8_t defaultTable);
// StrToUTF8 in place on a text that occupies a buffer of size bytes: nothing
// beyond the buffer is read or written, a result too long for it is cut after
// a whole character. 1 on success, 0 for a null text, a size of 0 or when the
// work buffer cannot be allocated (text unchanged).
int StrMkUTF8(char *text, size_t size, uint8_t defaultTable);
// A file name to UTF-8 (no selector is read; control bytes dropped; valid
// UTF-8 kept; other bytes read in ISO/IEC 8859-9) into destination
// (destinationSize bytes, always terminated, whole characters only). 1 when
// all of it fit, 0 for null arguments, no room or a cut result.
int FileNameToUTF8(const char *name, char *destination, size_t destinationSize);
// After the selector: *has8Bit = 1 when a byte 0xA0 or above stands alone,
// *hasUTF8 = 1 when a valid multi-byte UTF-8 sequence occurs (either may be null).
void GetStringEncoding(const char *text, int *has8Bit, int *hasUTF8);
// UTF-8 to ISO/IEC 8859-1 (characters above U+00FF dropped); text that is not
// pure UTF-8 is copied unchanged. 0 for null arguments, else 1.
int StrToISO(const char *source, char *destination);
// StrToISO into a new buffer from TAP_MemAlloc stored in *result (caller frees
// it with TAP_MemFree); null is stored for a null source or a failed allocation.
void StrToISOAlloc(const char *source, char **result);
// StrToISO in place when the text is pure UTF-8; 1 when done or nothing needed
// doing, 0 for a null text or a failed allocation (text unchanged).
int StrMkISO(char *text);
// 1 when the firmware keeps texts in UTF-8 (asked once, then cached).
int isUTFToppy(void);
// 1 when text starts with a valid two-, three- or four-byte UTF-8 sequence;
// *length (may be null) gets its length, else 1. Null text: 0, length 0.
int isUTF8Char(const char *text, uint8_t *length);
// Code point of the character at text, its length (1-4) in *length (may be
// null); a byte that starts no valid sequence is its own value. Null: 0, length 0.
uint32_t UTF8ToUTF32(const char *text, uint8_t *length);
// Writes the UTF-8 form of codePoint (1-4 bytes, no terminator) to output if
// not null, the length to *length if not null; returns the length.
int UTF32ToUTF8(uint32_t codePoint, char *output, uint8_t *length);

// ---------------------------------------------------------------- character-aware string helpers
// All of these skip a leading selector first. Null texts give 0, null or nothing.
// Number of characters.
int strlenUC(const char *text);
// Pointer to the n-th character (0-based; negative counts as 0), or to the
// terminator when the text is shorter.
char *GetUCPos(const char *text, int n);
// Inserts insertion before the character at position (negative: 0; at or
// beyond the end: appends). text needs room for the result.
void InsertAt(char *text, int position, const char *insertion);
// Removes count characters from position on (negative position: 0); nothing
// for an empty text, count <= 0 or a position at or beyond the end.
void DeleteAt(char *text, int position, int count);
// Lower-cases in place: ASCII letters, the Latin-1 letters in UTF-8 and as
// single bytes (0xDE/0xFE as single bytes stay as they are).
void LowerCase(char *text);
// Case-insensitive search (ASCII case); first match in haystack, or null for
// no match, an empty needle or a null argument.
char *stricstr(const char *haystack, const char *needle);
// Replaces every occurrence of search by replacement in place, left to right,
// never searching a replacement again; 1 when at least one was replaced, 0
// otherwise (also for null or empty arguments and a failed allocation).
int StrReplace(char *text, const char *search, const char *replacement);
// 1 when both are non-empty and text ends with suffix (bytes), else 0.
int StringEndsWith(const char *text, const char *suffix);

// ---------------------------------------------------------------- file names
// 1 when the character at c is legal for the class bits (LC_*); 0 for null.
int isLegalChar(const char *c, int classes);
// Writes a copy of source without illegal characters (at most about
// VALID_FILENAME_MAX_OUT bytes) to destination and returns destination; an
// empty result for a null/empty source or one not shorter than destinationSize.
char *ValidFileName(const char *source, int classes, char *destination, size_t destinationSize);
// ValidFileName in place through a 512-byte work buffer; longer names become empty.
void MakeValidFileName(char *name, int classes);
