// Tells whether another application started this one: a starter leaves a small
// System V shared memory segment under a fixed key, which is only looked at here.
#include <sys/ipc.h>
#include <sys/shm.h>

#include "lib/path/path.h"

constexpr key_t STARTEDBYTAP_KEY = 0x15228;
constexpr size_t STARTEDBYTAP_SIZE = 12;

// 1 when the segment exists, else 0; it is neither created nor removed.
int HDD_TAP_StartedByTAP(void) {
  return shmget(STARTEDBYTAP_KEY, STARTEDBYTAP_SIZE, 0) != -1 ? 1 : 0;
}
