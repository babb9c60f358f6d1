// Check of earlier auto-descramble results: pairs every original in the
// auto-descramble folder with the decrypted copies the receiver wrote elsewhere
// below /DataFiles, keeps a good copy and removes the rest, or files a group
// that failed too often away. One step per call, so the event loop stays free.
#pragma once

#include <stdint.h>

#include "lib/stringdb/stringdb.h"
#include "platform/tap.h"

// One recording taking part in the check.
struct ADFCFileEntry {
  char Folder[512];    // platform path form, e.g. "/DataFiles/AutoDescramble"
  char InfName[128];   // the recording's name plus ".inf"
  int32_t TotalSeconds;  // header duration in seconds
  word EventID;          // low 16 bits of the header's event id
  dword EventStartTime;  // TF time
  int32_t IsCopy;        // 0 original, 1 decrypted copy
  int32_t Group;         // original: own position when added; copy: its original's
};

// Steps of the check.
enum : int32_t {
  ADFC_Init = 0,
  ADFC_ADDirFileCount = 1,
  ADFC_ADDirFileScan = 2,
  ADFC_FullScan = 3,
  ADFC_Sort = 4,
  ADFC_Analyze = 5,
  ADFC_Done = 6,
};

// Room for this many entries; the last one is the exchange scratch entry.
constexpr int ADFC_LIST_SIZE = 1000;
constexpr int ADFC_MAX_ENTRIES = ADFC_LIST_SIZE - 1;
// Folders one check enters at most (each once, by device and inode).
constexpr int ADFC_MAX_FOLDERS = 2048;
// Smallest difference a group starts with; copies this much shorter never count.
constexpr dword ADFC_NO_DIFF = 10000;

extern int32_t ADFCState;
extern int32_t LastADFCState;
extern ADFCFileEntry *ADFCFileList;
extern int32_t ADFCFileListCount;
extern StringDB ADFCDirList;

// Runs one step; 0 while the check is working, 1 when it has finished (the
// step is then back at ADFC_Init, ready for another check).
int ADFailCheck_StateMachine(void);
// Exchanges list entries i and j through the scratch entry.
void ADFCSwap(int i, int j);
// Deletes header, recording and nav of every member of group except the entry
// at list position kept.
void ADFCDeleteFiles(int group, int kept);
// Moves every member of group into /DataFiles/AutoDescramble_Failed; 1 when
// every member's recording was moved.
int ADFCMoveFailed(int group);
// Moves the group's original into /DataFiles/AutoDescramble_Erledigt (the
// copies stay where they are); 1 when it was moved.
int ADFCMoveDone(int group);
