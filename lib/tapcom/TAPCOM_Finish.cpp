// Answers an inter-application request as done.
#include "lib/tapcom/tapcom.h"

// On a valid record: ServerReturnValue = ReturnValue, Status FINISHED, the
// change tick set. Invalid records stay untouched.
void TAPCOM_Finish(TAPCOM_Channel Channel, dword ReturnValue) {
  if (!isValidChannel(Channel)) return;
  Channel->ServerReturnValue = ReturnValue;
  Channel->Status = TAPCOM_Status_FINISHED;
  Channel->LastChangeTick = TAP_GetTick();
}
