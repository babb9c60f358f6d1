// The application core: start-up, the event dispatcher and the processing
// state machine, with the globals only they share. The program-wide state
// that other modules read is in app/ProgramState.h.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "app/ProgramState.h"
#include "platform/tap.h"

extern int DoubleClick;
extern dword OSDHideTick;
extern int doShutdown;
extern int doStopNext;
extern int LastState;
extern FILE *fFileList;
extern int DisplayFileSize;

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

// ---------------------------------------------------------------- state machine
// One step of the processing state machine.
void StateMachine(void);
