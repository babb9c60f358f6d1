// Program-wide state of the application core: identification, the processing
// states and the globals the entry, the dispatcher and the state machine share.
#pragma once

#include <stdint.h>
#include <stdio.h>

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
extern int SuppressOSD;
extern int DoubleClick;
extern dword OSDHideTick;
extern int doShutdown;
extern int doStopNext;

extern int LastState;
extern char CurrentFile[512];
extern uint8_t CurrentFileFlags;
extern int CurrentFileToProcess;
extern int NrOfFilesToProcess;
extern uint64_t TotalFileSize;
extern uint64_t FileSizeProcessed;
extern FILE *fFileList;
extern int DisplayFileSize;
extern int TrimwellAvail;

// ---------------------------------------------------------------- start-up
// Makes sure "/ProgramFiles/Settings" and its "Morvantide" folder exist; the
// TAP current directory is the same afterwards.
void CreateSettingsDir(void);
// 1 when "/mnt/hd/ProgramFiles/busybox" exists; it is then made executable and
// "/bin/find" is linked to it (an existing link is kept). 0 otherwise.
int Checkbusybox(void);
// The start-up sequence behind TAP_Main: 1 to stay resident, 0 to unload.
int MorvantideMain(void);

// ---------------------------------------------------------------- events
// The dispatcher behind TAP_EventHandler: returns the parameter handed back to
// the firmware (for a key 0 consumes it, the key code passes it on).
dword MorvantideEventHandler(word event, dword param1, dword param2);

// ---------------------------------------------------------------- helpers
// 1 when format (a text from the language file) has exactly the printf
// conversions listed in conversions, in order ("dd": two %d; "s": one %s);
// "%%" is not a conversion. 0 otherwise, and for null arguments.
int LangFormatIs(const char *format, const char *conversions);

// ---------------------------------------------------------------- state machine
// One step of the processing state machine.
void StateMachine(void);
