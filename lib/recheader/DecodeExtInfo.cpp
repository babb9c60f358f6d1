// Decoder of the extended event block (service id, event id, long text).
#include <string.h>

#include "lib/recheader/recheader.h"
#include "lib/text/text.h"

// Reads the block at Offset in the WrongEndian byte order. A text length of
// 1024 or more is taken as 1023. A split text (stored as the item part, a NUL
// and the description) is returned description first: description, the byte
// after the stored text, then the item part with its NUL. Backslash-n pairs
// become the DVB line break 0x8A. The caller's buffer is not changed.
void DecodeExtInfo(const byte *Buffer, size_t Offset, RecHeaderInfo *Info) {
  if (Buffer == nullptr || Info == nullptr) return;
  const byte *b = Buffer + Offset;
  Info->ExtServiceID = getWord(b + INF_EXT_SERVICEID, WrongEndian);
  word len = getWord(b + INF_EXT_TEXTLENGTH, WrongEndian);
  byte text[INF_EXTTEXT_SIZE];
  memcpy(text, b + INF_EXT_TEXT, sizeof text);
  if (len >= INF_EXTTEXT_SIZE) {
    len = INF_EXTTEXT_SIZE - 1;
    text[INF_EXTTEXT_SIZE - 1] = 0;
  }
  Info->ExtTextLength = len;
  Info->ExtEventID = getDword(b + INF_EXT_EVENTID, WrongEndian);
  Info->ExtTextSplit = b[INF_EXT_TEXTSPLIT];
  memcpy(Info->ExtReserved, b + INF_EXT_RESERVED, 3);

  memset(Info->ExtText, 0, sizeof Info->ExtText);
  if (Info->ExtTextSplit == 0) {
    memcpy(Info->ExtText, text, len);
  } else {
    size_t split = 0;
    for (size_t i = len; i-- > 1;)
      if (text[i] == 0) {
        split = i + 1;
        break;
      }
    // The description and the byte after it, then the item part.
    size_t tail = len - split;
    memcpy(Info->ExtText, text + split, tail);
    Info->ExtText[tail] = (char)text[len];
    memcpy(Info->ExtText + tail + 1, text, split);
  }
  StrReplace(Info->ExtText, "\\n", "\x8A");
}
