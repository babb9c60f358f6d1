// Recognises an inter-application message record.
#include "lib/tapcom/tapcom.h"

// 1 when Channel is not null and starts with TAPCOM_MAGIC, else 0.
int isValidChannel(TAPCOM_Channel Channel) {
  return Channel != nullptr && Channel->Magic == TAPCOM_MAGIC;
}
