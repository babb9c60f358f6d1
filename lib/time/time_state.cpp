// State of the time family: the daylight-saving rule in use and the last
// transitions computed from the manual rules.
#include "lib/time/time.h"

int DSTRule = DSTRULE_Undetermined;
dword DSTStartUTCsaved = 0;
dword DSTEndUTCsaved = 0;
