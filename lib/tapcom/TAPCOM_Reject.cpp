// Refuses an inter-application request.
#include "lib/tapcom/tapcom.h"

// On a valid record: Status REJECTED, the change tick set. Invalid records stay
// untouched.
void TAPCOM_Reject(TAPCOM_Channel Channel) {
  if (!isValidChannel(Channel)) return;
  Channel->Status = TAPCOM_Status_REJECTED;
  Channel->LastChangeTick = TAP_GetTick();
}
