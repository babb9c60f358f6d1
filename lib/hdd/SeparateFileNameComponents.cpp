// Takes a recording file name apart into folder, bare name, extension, number
// suffix and the recording and ".del" facts, so that sidecar names can be built
// from any member of a recording's file set.
#include <string.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"

// Copies at most size - 1 bytes of src and always terminates dst.
static void CopyClamped(char *dst, const char *src, size_t size) {
  size_t n = strlen(src);
  if (n > size - 1) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// Fills every non-null output; Name is required. The folder keeps its trailing
// '/'; a sidecar name (".rec.inf", ".ts.nav", ...) yields its recording's name;
// only a single digit 1-9 after a final '-' counts as the number suffix.
// Name and extension are cut to their 128-byte buffers.
// Nothing is written for a null or empty FileName or a null Name.
void SeparateFileNameComponents(const char *FileName, char *Path, char *Name, char *Ext,
                                int *Index, int *isRec, int *isDel) {
  if (!FileName || !FileName[0] || !Name) return;
  char name[HDD_PATH_SIZE], ext[HDD_PATH_SIZE];
  name[0] = ext[0] = '\0';
  HDD_SplitName(FileName, Path, name, ext, Index, isRec, isDel);
  CopyClamped(Name, name, HDD_NAME_SIZE);
  if (Ext) CopyClamped(Ext, ext, HDD_NAME_SIZE);
}
