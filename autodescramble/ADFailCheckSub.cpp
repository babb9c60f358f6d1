// Check of earlier auto-descramble results. The receiver decrypts the
// recordings of /DataFiles/AutoDescramble into copies elsewhere below
// /DataFiles; a run can fail or stop early and the next one writes another
// copy. Each original is grouped with its copies (same event id and event
// start, copy flag set) and settled: a copy short by at most ADFCMaxTimeDiff
// seconds is kept and the rest removed, or after ADFCMaxTries copies without
// one the whole group goes to /DataFiles/AutoDescramble_Failed.
// The walk trusts no link, whatever the firmware's folder search says: a link
// can lead out of the disk, alias a folder under a second name or loop back,
// so only real folders are entered, each once by device and inode, only regular
// files take part, and a deletion never hits the file that is kept.
#include "autodescramble/ADFailCheckSub.h"

#include <stdio.h>
#include <string.h>

#include "app/Log.h"
#include "app/Settings.h"
#include "lib/hdd/hdd.h"
#include "lib/recheader/recheader.h"
#include "lib/trace/trace.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"

int32_t ADFCState = ADFC_Init;
int32_t LastADFCState = -1;
ADFCFileEntry *ADFCFileList = nullptr;
int32_t ADFCFileListCount = 0;
StringDB ADFCDirList;

static const char kDataFiles[] = "/DataFiles";
static const char kADDir[] = "/DataFiles/AutoDescramble";
static const char kFailedDir[] = "/DataFiles/AutoDescramble_Failed";
static const char kDoneDir[] = "/DataFiles/AutoDescramble_Erledigt";
static const char kDiskRoot[] = "/mnt/hd";
static const dword kDirListSize = 4096;

// Folders entered by this check, by device and inode.
struct ADFCFolderId {
  unsigned long long dev, ino;
};
static ADFCFolderId ADFCVisited[ADFC_MAX_FOLDERS];
static int ADFCVisitedCount = 0;

static const char *const kStepNames[] = {
    "ADFC_Init", "ADFC_ADDirFileCount", "ADFC_ADDirFileScan", "ADFC_FullScan",
    "ADFC_Sort", "ADFC_Analyze",        "ADFC_Done",
};
static_assert(sizeof kStepNames / sizeof kStepNames[0] == ADFC_Done + 1, "step names");

// ---------------------------------------------------------------- helpers
// The box path "/mnt/hd" + Folder [+ "/" + Name] in out (BOX_PATH_SIZE bytes);
// 0 when it does not fit.
static int DiskPath(const char *Folder, const char *Name, char *out) {
  int n = Name ? snprintf(out, BOX_PATH_SIZE, "%s%s/%s", kDiskRoot, Folder, Name)
               : snprintf(out, BOX_PATH_SIZE, "%s%s", kDiskRoot, Folder);
  return n > 0 && n < (int)BOX_PATH_SIZE;
}

// 1 when Name in the platform folder Folder is a regular file reached without
// any link (the firmware's own answer may have followed one).
static int IsRegularIn(const char *Folder, const char *Name) {
  char path[BOX_PATH_SIZE];
  return DiskPath(Folder, Name, path) && BoxIsRegularFile(path);
}

// Marks the platform folder Folder as entered. 0 when it is no real folder,
// was entered before under any name, or the table of entered folders is full.
static int EnterOnce(const char *Folder) {
  char path[BOX_PATH_SIZE];
  unsigned long long dev = 0, ino = 0;
  if (!DiskPath(Folder, nullptr, path) || !BoxIsRealFolder(path) || !BoxFileId(path, &dev, &ino))
    return 0;
  for (int i = 0; i < ADFCVisitedCount; i++)
    if (ADFCVisited[i].dev == dev && ADFCVisited[i].ino == ino) return 0;
  if (ADFCVisitedCount >= ADFC_MAX_FOLDERS) return 0;
  ADFCVisited[ADFCVisitedCount].dev = dev;
  ADFCVisited[ADFCVisitedCount].ino = ino;
  ADFCVisitedCount++;
  return 1;
}

// Reads the header file Name of the current folder and decodes it. 1 when it
// decodes with a recording start time; 0 for a file that cannot be opened or
// read, a header of another kind, or a start time of 0. Only the first
// RECHEADER_BUFFER_SIZE bytes matter (the longest header of any model); the
// rest of the buffer is zero, so a short file never makes the decoder read
// past what was read.
static int ReadHeader(const char *Name, RecHeaderInfo *Info) {
  TYPE_File *f = TAP_Hdd_Fopen(Name);
  if (f == nullptr) return 0;
  byte *buffer = (byte *)TAP_MemAlloc(RECHEADER_BUFFER_SIZE);
  int ok = 0;
  if (buffer) {
    TAP_MemSet(buffer, 0, RECHEADER_BUFFER_SIZE);
    dword len = TAP_Hdd_Flen(f);
    if (len > RECHEADER_BUFFER_SIZE) len = RECHEADER_BUFFER_SIZE;
    if (len > 0 && TAP_Hdd_Fread(buffer, len, 1, f) == 1)
      ok = HDD_DecodeRECHeader(buffer, Info, 0) && Info->StartTime != 0;
    TAP_MemFree(buffer);
  }
  TAP_Hdd_Fclose(f);
  return ok;
}

// Appends an entry unless the list is full (the last place is scratch space).
static void AddEntry(const char *Folder, const char *InfName, const RecHeaderInfo *Info,
                     int IsCopy, int Group) {
  if (ADFCFileListCount >= ADFC_MAX_ENTRIES) return;
  ADFCFileEntry *e = &ADFCFileList[ADFCFileListCount];
  TAP_MemSet(e, 0, sizeof *e);
  snprintf(e->Folder, sizeof e->Folder, "%s", Folder);
  snprintf(e->InfName, sizeof e->InfName, "%s", InfName);
  e->TotalSeconds = (int32_t)Info->DurationMin * 60 + Info->DurationSec;
  e->EventID = (word)Info->EventID;
  e->EventStartTime = Info->EventStartTime;
  e->IsCopy = IsCopy;
  e->Group = IsCopy ? Group : ADFCFileListCount;
  ADFCFileListCount++;
}

// The recording of header name InfName: the name without ".inf". 0 when the
// name does not end in ".inf" or the result does not fit.
static int RecordingName(const char *InfName, char *out, size_t outSize) {
  size_t len = strlen(InfName);
  if (len <= 4 || strcmp(InfName + len - 4, ".inf") != 0 || len - 4 >= outSize) return 0;
  memcpy(out, InfName, len - 4);
  out[len - 4] = '\0';
  return 1;
}

// 1 when the recording of header InfName exists in the current folder
// (Folder in the platform form) as a regular file: the name without ".inf", or
// the name without its last eight characters plus ".mpg" (an ".mpg" recording
// whose header carries a ".rec.inf" name).
static int RecordingExists(const char *Folder, const char *InfName) {
  char name[128];
  if (!RecordingName(InfName, name, sizeof name)) return 0;
  if (TAP_Hdd_Exist(name) && IsRegularIn(Folder, name)) return 1;
  size_t len = strlen(InfName);
  if (len <= 8) return 0;
  snprintf(name, sizeof name, "%.*s.mpg", (int)(len - 8), InfName);
  return TAP_Hdd_Exist(name) && IsRegularIn(Folder, name);
}

// Creates a folder of the disk (box path); one that exists is fine. 1 when a
// real folder is there afterwards: one that is a link (which would carry the
// recordings moved into it out of the disk) is refused and logged.
static int MakeBoxDir(const char *boxPath) {
  if (BoxIsRealFolder(boxPath)) return 1;
  if (BoxFileId(boxPath, nullptr, nullptr)) {
    // A file there simply makes the move fail; a link is worth a word.
    if (BoxIsRegularFile(boxPath)) return 0;
    WriteLogPathsf("'%s' is not a real folder: nothing is moved there", boxPath);
    return 0;
  }
  return BoxMakeFolder(boxPath, 0777, nullptr);
}

// Moves the recording of entry e with its sidecars into the folder ToDir; 1
// when moved. The target is passed with its trailing '/', so it can never be
// taken for a file name whose folder is the parent.
static int MoveEntry(const ADFCFileEntry *e, const char *ToDir) {
  char name[128], dir[512];
  if (!RecordingName(e->InfName, name, sizeof name)) return 0;
  // A member already there stays under its name instead of being renamed
  // beside itself at every check.
  if (strcmp(e->Folder, ToDir) == 0) return 1;
  snprintf(dir, sizeof dir, "%s/", ToDir);
  return HDD_Move(name, e->Folder, dir);
}

// The header, recording and nav box paths of entry e (BOX_PATH_SIZE bytes
// each); 0 when they do not fit.
static int MemberFiles(const ADFCFileEntry *e, char files[3][BOX_PATH_SIZE]) {
  int n = snprintf(files[0], BOX_PATH_SIZE, "%s%s/%s", kDiskRoot, e->Folder, e->InfName);
  if (n <= 4 || n >= (int)BOX_PATH_SIZE) return 0;
  memcpy(files[1], files[0], (size_t)n - 4);
  files[1][n - 4] = '\0';
  memcpy(files[2], files[1], (size_t)n - 4);
  memcpy(files[2] + n - 4, ".nav", 5);  // the same length as ".inf"
  return 1;
}

// Deletes the members of group except the entry at kept and, when
// keepOriginal, except the group's original. A file that is one of the kept
// copy's own files under another name (a folder reached twice, a second link
// to it) is never deleted.
static void DeleteMembers(int group, int kept, int keepOriginal) {
  char keep[3][BOX_PATH_SIZE];
  ADFCFolderId keepId[3];
  int keepKnown[3] = {0, 0, 0};
  if (kept >= 0 && MemberFiles(&ADFCFileList[kept], keep))
    for (int k = 0; k < 3; k++) keepKnown[k] = BoxFileId(keep[k], &keepId[k].dev, &keepId[k].ino);
  for (int i = 0; i < ADFCFileListCount; i++) {
    const ADFCFileEntry *e = &ADFCFileList[i];
    if (e->Group != group || i == kept) continue;
    if (keepOriginal && !e->IsCopy) continue;
    char files[3][BOX_PATH_SIZE];
    if (!MemberFiles(e, files)) continue;
    for (int f = 0; f < 3; f++) {
      unsigned long long dev = 0, ino = 0;
      int same = 0;
      if (BoxFileId(files[f], &dev, &ino))
        for (int k = 0; k < 3; k++) same |= keepKnown[k] && keepId[k].dev == dev && keepId[k].ino == ino;
      if (!same) BoxUnlink(files[f]);
    }
  }
}

// ---------------------------------------------------------------- list operations
void ADFCSwap(int i, int j) {
  CallTraceEnter("ADFCSwap");
  if (ADFCFileList && i != j && i >= 0 && j >= 0 && i < ADFC_MAX_ENTRIES && j < ADFC_MAX_ENTRIES) {
    ADFCFileEntry *scratch = &ADFCFileList[ADFC_MAX_ENTRIES];
    TAP_MemCpy(scratch, &ADFCFileList[i], sizeof *scratch);
    TAP_MemCpy(&ADFCFileList[i], &ADFCFileList[j], sizeof *scratch);
    TAP_MemCpy(&ADFCFileList[j], scratch, sizeof *scratch);
  }
  CallTraceExit();
}

void ADFCDeleteFiles(int group, int kept) {
  CallTraceEnter("ADFCDeleteFiles");
  if (ADFCFileList) DeleteMembers(group, kept, 0);
  CallTraceExit();
}

int ADFCMoveFailed(int group) {
  CallTraceEnter("ADFCMoveFailed");
  int all = 1;
  if (ADFCFileList) {
    char dir[512];
    snprintf(dir, sizeof dir, "%s%s", kDiskRoot, kFailedDir);
    int ready = MakeBoxDir(dir);
    for (int i = 0; i < ADFCFileListCount; i++) {
      if (ADFCFileList[i].Group != group) continue;
      if (!ready || !MoveEntry(&ADFCFileList[i], kFailedDir)) all = 0;
    }
  }
  CallTraceExit();
  return ADFCFileList ? all : 0;
}

// Only the original goes: the chosen copy stays where the receiver wrote it,
// and the other copies stay at their places for the deletion that follows.
int ADFCMoveDone(int group) {
  CallTraceEnter("ADFCMoveDone");
  int moved = 0;
  if (ADFCFileList) {
    char dir[512];
    snprintf(dir, sizeof dir, "%s%s", kDiskRoot, kDoneDir);
    if (MakeBoxDir(dir)) {
      for (int i = 0; i < ADFCFileListCount; i++) {
        const ADFCFileEntry *e = &ADFCFileList[i];
        if (e->Group == group && !e->IsCopy) moved = MoveEntry(e, kDoneDir);
      }
    }
  }
  CallTraceExit();
  return moved;
}

// ---------------------------------------------------------------- steps
static void StepInit(void) {
  ADFCState = ADFC_ADDirFileCount;
  ADFCVisitedCount = 0;
  StringDBInit(&ADFCDirList, kDirListSize);
  if (ADFCFileList == nullptr) {
    ADFCFileList = (ADFCFileEntry *)TAP_MemAlloc(sizeof(ADFCFileEntry) * ADFC_LIST_SIZE);
    if (ADFCFileList == nullptr) {
      ADFCState = ADFC_Done;
      return;
    }
  }
  ADFCFileListCount = 0;
}

static void StepADDirFileCount(void) {
  TYPE_FolderEntry entry;
  char path[BOX_PATH_SIZE];
  DiskPath(kADDir, nullptr, path);
  if (!BoxIsRealFolder(path)) {
    // A link there would make recordings out of the disk take part.
    if (BoxFileId(path, nullptr, nullptr)) {
      WriteLogPathsf("'%s' is not a real folder: ADFC checks nothing", path);
    }
    ADFCState = ADFC_Done;
    return;
  }
  // Without the folder there is nothing to check (and no search of another folder).
  if (!TAP_Hdd_ChangeDir(kADDir) || TAP_Hdd_FindFirst(&entry, "inf") == 0)
    ADFCState = ADFC_Done;
  else
    ADFCState = ADFC_ADDirFileScan;
}

static void StepADDirFileScan(void) {
  TYPE_FolderEntry entry;
  // Entered now, so that no second name of it is searched for copies.
  if (EnterOnce(kADDir) && TAP_Hdd_ChangeDir(kADDir)) {
    // Names first: reading a header must not disturb the folder search.
    for (dword more = TAP_Hdd_FindFirst(&entry, "inf"); more; more = TAP_Hdd_FindNext(&entry)) {
      if (entry.attr != ATTR_NORMAL || !IsRegularIn(kADDir, entry.name)) continue;
      RecHeaderInfo info;
      if (ReadHeader(entry.name, &info)) AddEntry(kADDir, entry.name, &info, 0, 0);
    }
  }
  StringDBAdd(&ADFCDirList, kDataFiles);
  ADFCState = ADFC_FullScan;
}

// The first original with the candidate's event id and event start; -1 none.
static int FindOriginal(const RecHeaderInfo *Info) {
  for (int k = 0; k < ADFCFileListCount; k++) {
    const ADFCFileEntry *e = &ADFCFileList[k];
    if ((dword)e->EventID == Info->EventID && e->EventStartTime == Info->EventStartTime) return k;
  }
  return -1;
}

static void StepFullScan(void) {
  char folder[512];
  const char *current = StringDBGet(&ADFCDirList, StringDBCurrent(&ADFCDirList));
  snprintf(folder, sizeof folder, "%s", current ? current : "");
  // A folder that cannot be entered is passed over: searching on in the
  // previous folder would file its recordings under the wrong name. So is a
  // link, or a folder already searched under another name.
  if (folder[0] && EnterOnce(folder) && TAP_Hdd_ChangeDir(folder)) {
    TYPE_FolderEntry entry;
    for (dword more = TAP_Hdd_FindFirst(&entry, "inf"); more; more = TAP_Hdd_FindNext(&entry)) {
      if (entry.attr == ATTR_FOLDER) {
        char sub[512], path[BOX_PATH_SIZE];
        int n = snprintf(sub, sizeof sub, "%s/%s", folder, entry.name);
        if (n > 0 && n < (int)sizeof sub && strcmp(sub, kADDir) != 0 &&
            DiskPath(sub, nullptr, path) && BoxIsRealFolder(path))
          StringDBAdd(&ADFCDirList, sub);
        continue;
      }
      if (entry.attr != ATTR_NORMAL || !IsRegularIn(folder, entry.name)) continue;
      RecHeaderInfo info;
      if (!ReadHeader(entry.name, &info) || !info.ADCopyFlag ||
          !RecordingExists(folder, entry.name))
        continue;
      int k = FindOriginal(&info);
      if (k >= 0) AddEntry(folder, entry.name, &info, 1, k);
    }
  }
  StringDBNext(&ADFCDirList);
  if (StringDBEOF(&ADFCDirList)) ADFCState = ADFC_Sort;
}

static void StepSort(void) {
  for (int j = 0; j < ADFCFileListCount; j++) {
    for (int k = j + 1; k < ADFCFileListCount; k++) {
      const ADFCFileEntry *a = &ADFCFileList[j], *b = &ADFCFileList[k];
      if (b->Group < a->Group || (b->Group == a->Group && a->IsCopy && !b->IsCopy)) ADFCSwap(j, k);
    }
  }
  ADFCState = ADFC_Analyze;
}

// Settles one group: original at list position first, best difference and
// the position of its copy, copies counted.
static void DecideGroup(int first, dword best, int kept, int tries) {
  if (kept < 0) return;
  const ADFCFileEntry *orig = &ADFCFileList[first];
  int group = orig->Group;
  if (best <= (dword)ADFCMaxTimeDiff) {
    WriteLogf("ADFC finished, keeping '%s'", ADFCFileList[kept].InfName);
    int keepOriginal = 0;
    if (KeepOriginEnabled) {
      if (ADFCMoveDone(group)) {
        WriteLog("Original has been kept too");
      } else {
        // The user asked to keep it: a failed move must not turn into a deletion.
        WriteLog("  ...could not move the original, left in place");
        keepOriginal = 1;
      }
    }
    if (keepOriginal)
      DeleteMembers(group, kept, 1);
    else
      ADFCDeleteFiles(group, kept);
  } else if (tries >= ADFCMaxTries) {
    WriteLogf("ADFC failed for '%s'", orig->InfName);
    ADFCMoveFailed(group);
  }
}

static void StepAnalyze(void) {
  int first = 0, kept = -1, tries = 0;
  int32_t o = 0;
  dword best = ADFC_NO_DIFF;
  for (int i = 0; i < ADFCFileListCount; i++) {
    const ADFCFileEntry *e = &ADFCFileList[i];
    if (i == 0 || e->Group != ADFCFileList[first].Group) {
      if (i > 0) DecideGroup(first, best, kept, tries);
      first = i;
      o = e->TotalSeconds;
      tries = 0;
      best = ADFC_NO_DIFF;
      kept = -1;
      if (!e->IsCopy) continue;
    }
    // A copy longer than its original wraps to a huge difference.
    dword diff = (dword)o - (dword)e->TotalSeconds;
    tries++;
    if (diff < best) {
      best = diff;
      kept = i;
    }
  }
  if (ADFCFileListCount > 0) DecideGroup(first, best, kept, tries);
  ADFCState = ADFC_Done;
}

// ---------------------------------------------------------------- the check
int ADFailCheck_StateMachine(void) {
  CallTraceEnter("ADFailCheck_StateMachine");
  if (StateDebug && ADFCState != LastADFCState) {
    if (ADFCState >= ADFC_Init && ADFCState <= ADFC_Done) WriteLog(kStepNames[ADFCState]);
    LastADFCState = ADFCState;
  }
  int finished = 0;
  switch (ADFCState) {
    case ADFC_Init: StepInit(); break;
    case ADFC_ADDirFileCount: StepADDirFileCount(); break;
    case ADFC_ADDirFileScan: StepADDirFileScan(); break;
    case ADFC_FullScan: StepFullScan(); break;
    case ADFC_Sort: StepSort(); break;
    case ADFC_Analyze: StepAnalyze(); break;
    default:
      StringDBDestroy(&ADFCDirList);
      ADFCState = ADFC_Init;
      finished = 1;
      break;
  }
  CallTraceExit();
  return finished;
}
