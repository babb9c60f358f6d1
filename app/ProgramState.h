// The program's identity and the state of its run that modules beyond the
// core read: the processing state, the recording being worked on and the
// counts of the process list. The core (app/Morvantide.cpp) and the file
// list builder write it; the progress window and the file list read it.
#pragma once

#include <stdint.h>

#include "platform/tap.h"

#define PROGRAM_NAME "Morvantide"
#define PROGRAM_VERSION "V7.1"
#define LOGDIR "/mnt/hd/ProgramFiles/Settings/Morvantide"
#define TAPINIDIR "/ProgramFiles/Settings/Morvantide"

// Fixed application id; also this program's address for inter-application messages.
constexpr dword MORVANTIDE_TAP_ID = 0x2A424D56;

enum : dword {
  STATE_Idle = 0,
  STATE_Init = 1,
  STATE_RCN = 2,
  STATE_RCNWaitThread = 3,
  STATE_ADFC = 4,
  STATE_BuildFileList = 5,
  STATE_MvtInit = 6,
  STATE_MvtNextFile = 7,
  STATE_MvtWaitForThread = 8,
  STATE_MoveToAD = 9,
  STATE_TrimwellerInit = 10,
  STATE_TrimwellerWait = 11,
  STATE_MvtDone = 12,
  STATE_Quorrel = 13,
  STATE_ADTimeFrame = 14,
  STATE_Cleanup = 15,
  STATE_WaitShutdown = 16,
  STATE_Exit = 17,
};

// Action flags of a process-list line.
enum : uint8_t {
  DoQuorrelScan = 0x01,
  DoNavScan = 0x02,
  DoADMove = 0x04,
  DoStrip = 0x08,
};

extern dword CurrentState;
extern int SuppressOSD;             // 1: the window opens only when the user asks
extern char CurrentFile[512];       // the recording being worked on
extern uint8_t CurrentFileFlags;    // its action flags
extern int CurrentFileToProcess;    // its line of the process list, 0-based; -1 before the first
extern int NrOfFilesToProcess;      // lines of the process list
extern uint64_t TotalFileSize;      // bytes of the listed recordings
extern uint64_t FileSizeProcessed;  // bytes scanned in earlier files of this run
extern int TrimwellAvail;           // 1: the stripping tool is enabled and present
