// Takes a recording file name apart into folder, bare name, extension, number
// suffix and the recording and ".del" facts, so that sidecar names can be built
// from any member of a recording's file set.
#include <string.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"
#include "lib/recheader/recheader.h"
#include "lib/text/text.h"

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
// Nothing is written for a null or empty FileName or a null Name.
void SeparateFileNameComponents(const char *FileName, char *Path, char *Name, char *Ext,
                                int *Index, int *isRec, int *isDel) {
  if (!FileName || !FileName[0] || !Name) return;

  const char *slash = strrchr(FileName, '/');
  const char *rest = slash ? slash + 1 : FileName;
  if (Path) {
    size_t n = (size_t)(rest - FileName);
    if (n > HDD_PATH_SIZE - 1) n = HDD_PATH_SIZE - 1;
    memcpy(Path, FileName, n);
    Path[n] = '\0';
  }

  char name[HDD_PATH_SIZE];
  CopyClamped(name, rest, sizeof name);

  if (isDel) {
    *isDel = 0;
    if (StringEndsWith(name, ".del")) {
      *isDel = 1;
      name[strlen(name) - 4] = '\0';
    }
  }

  static const char *const kSidecarEndings[] = {".rec.inf", ".mpg.inf", ".ts.inf",
                                                ".rec.nav", ".mpg.nav", ".ts.nav"};
  for (const char *ending : kSidecarEndings) {
    if (StringEndsWith(name, ending)) name[strlen(name) - 4] = '\0';
  }

  if (isRec) *isRec = HDD_isRecFileName(name) ? 1 : 0;

  char *dot = strrchr(name, '.');
  if (Ext) CopyClamped(Ext, dot ? dot : "", HDD_NAME_SIZE);
  if (dot) *dot = '\0';

  if (Index) {
    *Index = 0;
    size_t n = strlen(name);
    if (n >= 3 && name[n - 2] == '-' && name[n - 1] >= '1' && name[n - 1] <= '9') {
      *Index = name[n - 1] - '0';
      name[n - 2] = '\0';
    }
  }

  CopyClamped(Name, name, HDD_NAME_SIZE);
}
