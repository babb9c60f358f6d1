// Reads the model list "FirmwareTMS.dat" once into memory and hands out its
// header, its first model record and the end of its records.
#include <stdio.h>
#include <string.h>

#include "lib/bytes/bytes.h"
#include "lib/firmware/firmware_impl.h"
#include "platform/boxfile.h"

static const char kFileName[] = "FirmwareTMS.dat";

// Opens the first of the two places that holds the file; null when neither does.
static FILE *OpenModelList(void) {
  static const char *const kFormats[] = {"%s/ProgramFiles/Settings/%s", "%s/ProgramFiles/%s"};
  for (const char *fmt : kFormats) {
    char boxPath[512];
    snprintf(boxPath, sizeof boxPath, fmt, "/mnt/hd", kFileName);
    FILE *f = BoxFopen(boxPath, "rb");
    if (f) return f;
  }
  return nullptr;
}

// Reads the whole file into TAP_MemAlloc memory; null on any failure.
static byte *ReadModelList(dword *size) {
  FILE *f = OpenModelList();
  if (!f) return nullptr;
  byte *image = nullptr;
  long len = -1;
  if (fseek(f, 0, SEEK_END) == 0) len = ftell(f);
  if (len >= 0 && len < 0x7FFFFFFF && fseek(f, 0, SEEK_SET) == 0) {
    image = (byte *)TAP_MemAlloc((dword)len + 1);
    if (image && BoxFread(image, 1, (size_t)len, f) != (size_t)len) {
      TAP_MemFree(image);
      image = nullptr;
    }
  }
  fclose(f);
  if (image) *size = (dword)len;
  return image;
}

int LoadFirmwareDat(const byte **header, const byte **records, const byte **after) {
  byte *image = FWDatImage.load();
  if (!image) {
    dword size = 0;
    image = ReadModelList(&size);
    if (!image || !LoadFirmwareDatImage(image, size)) return 0;
  }
  dword n = GetLE32(image + FWDAT_HDR_COUNT);
  if (header) *header = image;
  if (records) *records = image + FWDAT_HDR_SIZE;
  if (after) *after = image + FWDAT_HDR_SIZE + (size_t)n * FWDAT_REC_SIZE;
  return 1;
}
