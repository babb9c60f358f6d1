// Takes a request out of an inter-application message record.
#include "lib/tapcom/tapcom.h"

// Param1 is the record's 32-bit address as the message event delivers it.
// Invalid records and requests naming another program give null and stay
// untouched. A sender older than layout 14 gets VERSIONMISMATCH with 14 as the
// return value and no out-value is written. Otherwise the given out-values are
// filled; a request naming this program (KWLibTAPID) is ACCEPTED, while a
// broadcast keeps its status so that other applications may still take it.
TAPCOM_Channel TAPCOM_GetChannel(dword Param1, dword *CallerID, dword *ServiceID,
                                 dword *ParamBlockVersion, void **ParamBlock) {
  TAPCOM_Channel channel = (TAPCOM_Channel)PtrFromWord(Param1);
  if (!isValidChannel(channel)) return nullptr;

  if (channel->Version < TAPCOM_VERSION) {
    channel->Status = TAPCOM_Status_VERSIONMISMATCH;
    channel->ServerReturnValue = TAPCOM_VERSION;
    channel->LastChangeTick = TAP_GetTick();
    return channel;
  }

  if (channel->ToID != TAPCOM_ALL_APPLICATIONS && channel->ToID != KWLibTAPID) return nullptr;

  if (CallerID) *CallerID = channel->FromID;
  if (ServiceID) *ServiceID = channel->ServiceID;
  if (ParamBlockVersion) *ParamBlockVersion = channel->ParamBlockVersion;
  if (ParamBlock) *ParamBlock = PtrFromWord(channel->ParamBlock);

  if (channel->ToID != TAPCOM_ALL_APPLICATIONS) channel->Status = TAPCOM_Status_ACCEPTED;
  channel->LastChangeTick = TAP_GetTick();
  return channel;
}
