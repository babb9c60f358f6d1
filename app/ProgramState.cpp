// The program-wide state of a run, at its values before start-up.
#include "app/ProgramState.h"

dword CurrentState = STATE_Idle;
int SuppressOSD = 0;
char CurrentFile[512];
uint8_t CurrentFileFlags = 0;
int CurrentFileToProcess = -1;
int NrOfFilesToProcess = 0;
uint64_t TotalFileSize = 0;
uint64_t FileSizeProcessed = 0;
int TrimwellAvail = 0;
