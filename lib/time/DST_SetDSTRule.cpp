// Selects the daylight-saving rule.
#include "lib/time/time.h"

// Sets DSTRule (DSTRULE_*); the next conversion uses it without asking DST.ini.
void DST_SetDSTRule(int rule) { DSTRule = rule; }
