// Unix time to TF time.
#include "lib/time/time.h"

// The TF time of a Unix time; the seconds are dropped.
dword Unix2TFTime(dword seconds) {
  return (seconds / 86400u + MJD_UNIX_EPOCH) * 65536u + ((seconds / 3600u) % 24u) * 256u +
         (seconds / 60u) % 60u;
}
