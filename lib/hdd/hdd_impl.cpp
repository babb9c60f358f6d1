// Helpers of the recording file operations: sidecar names, free names for a
// whole file set, and renames that never replace an existing file.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "lib/hdd/hdd.h"
#include "lib/hdd/hdd_impl.h"
#include "lib/path/path.h"
#include "lib/recheader/recheader.h"
#include "lib/text/text.h"
#include "lib/trace/trace.h"
#include "platform/boxfile.h"

// Works on path text first and touches the disk last: a path is split into components, and sidecar
// names are rebuilt from those components for both the old and the new name. HDD_RenameSet drives
// the sequence: it converts both paths, lets HDD_MakeUniqueSet adjust the target in place, renames
// the main file, and only then has the sidecars follow. The target must be settled before the
// first rename, because the sidecars are looked up beside the old path. Nothing is shared between
// calls; all results go into buffers of the caller.
int HDD_EntryExists(const char *boxPath) {
  struct stat st;
  return BoxLstat(boxPath, &st);
}

// Copies at most size - 1 bytes of src and always terminates dst.
static void CopyClamped(char *dst, const char *src, size_t size) {
  size_t n = strlen(src);
  if (n > size - 1) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// Peels the name from its end, so the order of the steps matters. "/a/Film-2.rec.inf.del" loses
// ".del", then ".inf"; "Film-2.rec" is tested as a recording, and Ext ".rec", Index 2, Name "Film"
// and Path "/a/" remain.
void HDD_SplitName(const char *FileName, char *Path, char *Name, char *Ext, int *Index, int *isRec,
                   int *isDel) {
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

  // With a null isDel the marker is not stripped, and ".del" would then end up as the extension.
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
    // Cuts just the last four bytes, so the recording's own extension stays for the test and for
    // Ext.
    if (StringEndsWith(name, ending)) name[strlen(name) - 4] = '\0';
  }

  if (isRec) *isRec = HDD_isRecFileName(name) ? 1 : 0;

  char *dot = strrchr(name, '.');
  if (Ext) CopyClamped(Ext, dot ? dot : "", HDD_PATH_SIZE);
  if (dot) *dot = '\0';

  if (Index) {
    *Index = 0;
    size_t n = strlen(name);
    // The length test keeps at least one character before the suffix. "Film-12" has no '-' in the
    // second last place, so it stays whole with Index 0.
    if (n >= 3 && name[n - 2] == '-' && name[n - 1] >= '1' && name[n - 1] <= '9') {
      *Index = name[n - 1] - '0';
      name[n - 2] = '\0';
    }
  }

  CopyClamped(Name, name, HDD_PATH_SIZE);
}

// Header and nav endings go behind the extension, the others replace it: Film-2.rec gives
// Film-2.rec.inf but Film-2.cut. Each kind has its ending in exactly one of the two tables.
int HDD_SidecarName(int k, const char *Path, const char *Name, const char *Ext, int Index,
                    int isDel, char *out) {
  static const char *const kEndingAfterExt[HDD_SIDECAR_COUNT] = {".inf", ".nav", nullptr,
                                                                 nullptr, nullptr};
  static const char *const kEndingNoExt[HDD_SIDECAR_COUNT] = {nullptr, nullptr, ".cut",
                                                              ".cut.bak", ".srt"};
  if (k < 0 || k >= HDD_SIDECAR_COUNT || !out) return 0;
  const char *marker = isDel ? ".del" : "";
  int n;
  if (kEndingAfterExt[k]) {
    if (Index)
      n = snprintf(out, HDD_PATH_SIZE, "%s%s-%d%s%s%s", Path, Name, Index, Ext,
                   kEndingAfterExt[k], marker);
    else
      n = snprintf(out, HDD_PATH_SIZE, "%s%s%s%s%s", Path, Name, Ext, kEndingAfterExt[k],
                   marker);
  } else {
    if (Index)
      n = snprintf(out, HDD_PATH_SIZE, "%s%s-%d%s%s", Path, Name, Index, kEndingNoExt[k],
                   marker);
    else
      n = snprintf(out, HDD_PATH_SIZE, "%s%s%s%s", Path, Name, kEndingNoExt[k], marker);
  }
  // snprintf returns the length the whole text needs, so a cut name is reported as 0.
  return n > 0 && (size_t)n < HDD_PATH_SIZE;
}

void HDD_MakeUniqueSet(const char *OldPath, char *NewPath) {
  if (!OldPath || !NewPath || !NewPath[0]) return;
  char oPath[HDD_PATH_SIZE], oName[HDD_PATH_SIZE], oExt[HDD_PATH_SIZE];
  int oIndex = 0, oRec = 0, oDel = 0;
  oName[0] = '\0';
  HDD_SplitName(OldPath, oPath, oName, oExt, &oIndex, &oRec, &oDel);
  int has[HDD_SIDECAR_COUNT];
  char side[HDD_PATH_SIZE];
  // Only sidecars present now can block a candidate later; a stray Film.srt at the target does not
  // matter to a recording without subtitles.
  for (int k = 0; k < HDD_SIDECAR_COUNT; k++)
    has[k] = oRec && HDD_SidecarName(k, oPath, oName, oExt, oIndex, oDel, side) &&
             HDD_EntryExists(side);

  char nPath[HDD_PATH_SIZE], nName[HDD_PATH_SIZE], nExt[HDD_PATH_SIZE];
  int nIndex = 0, nDel = 0;
  nName[0] = '\0';
  HDD_SplitName(NewPath, nPath, nName, nExt, &nIndex, nullptr, &nDel);
  const char *marker = nDel ? ".del" : "";

  char cand[HDD_PATH_SIZE];
  // For Film-5.rec the candidates are Film.rec, Film-5.rec, Film-6.rec and so on.
  int counter = nIndex ? nIndex : 2;
  int index = 0;  // the first candidate carries no number
  for (;;) {
    int n = index ? snprintf(cand, sizeof cand, "%s%s-%d%s%s", nPath, nName, index, nExt, marker)
                  : snprintf(cand, sizeof cand, "%s%s%s%s", nPath, nName, nExt, marker);
    if (n <= 0 || (size_t)n >= sizeof cand) return;  // no longer name fits; leave NewPath
    int taken = HDD_Exist(cand) || HDD_EntryExists(cand);
    for (int k = 0; !taken && k < HDD_SIDECAR_COUNT; k++) {
      if (!has[k]) continue;
      // A sidecar name that does not fit counts as taken, since that sidecar could not follow the
      // recording.
      if (!HDD_SidecarName(k, nPath, nName, nExt, index, nDel, side) || HDD_EntryExists(side))
        taken = 1;
    }
    if (!taken) break;
    index = counter++;
  }
  memcpy(NewPath, cand, strlen(cand) + 1);
}

// Does not test whether OldPath is a recording; callers check that first. Missing sidecars need no
// test either, as their rename simply fails.
void HDD_RenameSidecars(const char *OldPath, const char *NewPath, int printDiag) {
  char oPath[HDD_PATH_SIZE], oName[HDD_PATH_SIZE], oExt[HDD_PATH_SIZE];
  char nPath[HDD_PATH_SIZE], nName[HDD_PATH_SIZE], nExt[HDD_PATH_SIZE];
  int oIndex = 0, oDel = 0, nIndex = 0, nDel = 0;
  oName[0] = nName[0] = '\0';
  HDD_SplitName(OldPath, oPath, oName, oExt, &oIndex, nullptr, &oDel);
  HDD_SplitName(NewPath, nPath, nName, nExt, &nIndex, nullptr, &nDel);
  // A name such as ".rec" splits into an empty Name, from which no sidecar names are built.
  if (!oName[0] || !nName[0]) return;
  char oldSide[HDD_PATH_SIZE], newSide[HDD_PATH_SIZE];
  for (int k = 0; k < HDD_SIDECAR_COUNT; k++) {
    if (!HDD_SidecarName(k, oPath, oName, oExt, oIndex, oDel, oldSide)) continue;
    if (!HDD_SidecarName(k, nPath, nName, nExt, nIndex, nDel, newSide)) continue;
    if (k == HDD_SIDECAR_COUNT - 1 && printDiag) {
      char diag[HDD_PATH_SIZE * 2 + 40];
      snprintf(diag, sizeof diag, "OldInfName='%s'\nNewInfName='%s'\n\n", oldSide, newSide);
      PrintNet(diag);
    }
    HDD_RenameNoReplace(oldSide, newSide);
  }
}

int HDD_RenameSet(const char *FileName, const char *NewFileName, char *FinalPath) {
  if (!FileName || !FileName[0] || !NewFileName || !NewFileName[0]) return 0;
  if (!HDD_Exist(FileName)) return 0;
  char oldPath[HDD_PATH_SIZE], newPath[HDD_PATH_SIZE];
  ConvertPathType(FileName, oldPath, PATH_KIND_LINUX_FILE);
  ConvertPathType(NewFileName, newPath, PATH_KIND_LINUX_FILE);
  if (!oldPath[0] || !newPath[0]) return 0;
  HDD_MakeUniqueSet(oldPath, newPath);
  if (!HDD_RenameNoReplace(oldPath, newPath)) return 0;
  // Filled as soon as the main file has moved, whatever happens to the sidecars; untouched on
  // failure.
  if (FinalPath) memcpy(FinalPath, newPath, strlen(newPath) + 1);
  int isRec = 0, isDel = 0;
  char name[HDD_NAME_SIZE];
  // Only the text of the old path is read, so it does not matter that the file has already moved.
  // Passing isDel makes the split drop ".del" before the recording test.
  SeparateFileNameComponents(oldPath, nullptr, name, nullptr, nullptr, &isRec, &isDel);
  if (isRec) HDD_RenameSidecars(oldPath, newPath, 0);
  return 1;
}
