// Model-list look-up and text copies shared by the codec and the slot helpers.
#include "lib/recheader/recheader_impl.h"

#include <string.h>

#include "lib/bytes/bytes.h"
#include "lib/firmware/firmware.h"

// Finds a receiver's record by a linear walk over the loaded model list, and copies texts between
// fixed-size header fields and NUL-terminated strings.
const byte *FindModelRecord(word sysId) {
  const byte *header = nullptr, *records = nullptr, *after = nullptr;
  if (!LoadFirmwareDat(&header, &records, &after) || header == nullptr || records == nullptr)
    return nullptr;
  dword count = GetLE32(header + FWDAT_HDR_COUNT);
  for (dword i = 0; i < count; i++) {
    const byte *r = records + (size_t)i * FWDAT_REC_SIZE;
    // The stored count alone does not end the walk: a record reaching past the list's end stops it
    // too.
    if (after != nullptr && r + FWDAT_REC_SIZE > after) break;
    if (GetLE16(r + FWDAT_REC_SYSID) == sysId) return r;
  }
  return nullptr;
}

void CopyText(char *out, const byte *src, size_t n) {
  size_t i = 0;
  while (i < n && src[i] != 0) {
    out[i] = (char)src[i];
    i++;
  }
  out[i] = '\0';
}

void PutText(byte *dst, const char *text, size_t n) {
  // A text that fills the field gets no NUL.
  size_t len = strnlen(text, n);
  memcpy(dst, text, len);
}
