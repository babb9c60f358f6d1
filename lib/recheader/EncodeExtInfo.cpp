// Encoder of the extended event block.
#include <string.h>

#include "lib/recheader/recheader.h"

// Writes the block at Offset in the given byte order; a split text is swapped
// back into its stored order (the part after the first NUL, then the part up
// to and including it), so that decoding restores the decoded form. The text
// length is clamped to the block's 1023 usable bytes.
void EncodeExtInfo(byte *Buffer, size_t Offset, const RecHeaderInfo *Info, bool BigEndian) {
  if (Buffer == nullptr || Info == nullptr) return;
  byte *b = Buffer + Offset;
  size_t len = Info->ExtTextLength;
  if (len > INF_EXTTEXT_SIZE - 1) len = INF_EXTTEXT_SIZE - 1;
  setWord(b + INF_EXT_SERVICEID, Info->ExtServiceID, BigEndian);
  setWord(b + INF_EXT_TEXTLENGTH, (word)len, BigEndian);
  setDword(b + INF_EXT_EVENTID, Info->ExtEventID, BigEndian);
  b[INF_EXT_TEXTSPLIT] = Info->ExtTextSplit;
  memcpy(b + INF_EXT_RESERVED, Info->ExtReserved, 3);
  if (Info->ExtTextSplit == 0) {
    memcpy(b + INF_EXT_TEXT, Info->ExtText, len);
    return;
  }
  // The decoded form holds len + 1 bytes: description, separator, item part.
  size_t total = len + 1;
  const char *nul = (const char *)memchr(Info->ExtText, 0, total);
  size_t split = nul != nullptr ? (size_t)(nul - Info->ExtText) + 1 : total;
  byte stored[INF_EXTTEXT_SIZE + 1];
  memcpy(stored, Info->ExtText + split, total - split);
  memcpy(stored + (total - split), Info->ExtText, split);
  memcpy(b + INF_EXT_TEXT, stored, len);
}
