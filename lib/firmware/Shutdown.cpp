// Asks the firmware to act on a device event without parameter.
#include "lib/firmware/firmware.h"

// PutDevEvent(event, 0): the firmware's result, 0 when it cannot be posted.
dword Shutdown(word event) { return PutDevEvent(event, 0); }
