// Keeps a model list image read into memory, made safe for every reader.
#include <string.h>

#include "lib/bytes/bytes.h"
#include "lib/firmware/firmware_impl.h"

// Makes the kept image safe for every reader: the record count is cut to the
// records the file really holds and each model name is NUL-terminated.
static void SanitizeModelList(byte *image, dword size) {
  dword fits = (size - FWDAT_HDR_SIZE) / FWDAT_REC_SIZE;
  dword n = GetLE32(image + FWDAT_HDR_COUNT);
  if (n > fits) {
    n = fits;
    PutLE32(image + FWDAT_HDR_COUNT, n);
  }
  for (dword i = 0; i < n; i++) {
    byte *rec = image + FWDAT_HDR_SIZE + (size_t)i * FWDAT_REC_SIZE;
    if (!memchr(rec + FWDAT_REC_NAME, 0, FWDAT_REC_NAME_SIZE))
      rec[FWDAT_REC_NAME + FWDAT_REC_NAME_SIZE - 1] = 0;
  }
}

// Validates the image (magic and zero word), sanitizes it and keeps it; an
// image that is no model list is freed. A list kept before is not freed here:
// a reader on another thread may still hold it.
int LoadFirmwareDatImage(byte *image, dword size) {
  if (!image) return 0;
  if (size < FWDAT_HDR_SIZE || GetLE32(image + FWDAT_HDR_MAGIC) != FWDAT_MAGIC ||
      GetLE32(image + FWDAT_HDR_ZERO) != 0) {
    TAP_MemFree(image);
    return 0;
  }
  SanitizeModelList(image, size);
  FWDatSize.store(size);
  FWDatImage.store(image);
  return 1;
}
