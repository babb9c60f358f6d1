// The plug-in learns that another application started it from a System V
// shared memory segment that the starter creates (key 0x15228, 12 bytes).
// Such segments belong to the whole PC, so a segment left by someone else, or
// a parallel run, would leak into this box. boxsim answers for that key itself
// (--started-by-tap) and hands every other key to the system.
#include "sim/boxsim_shm.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>

namespace {
constexpr key_t STARTER_KEY = 0x15228;
constexpr int STARTER_ID = 0x15228;  // the plug-in only asks whether it exists
std::atomic<bool> started{false};
}  // namespace

void BoxsimSetStartedByTap(bool on) { started = on; }

extern "C" int shmget(key_t key, size_t size, int flags) {
  if (key == STARTER_KEY) {
    if (started) {
      if ((flags & IPC_CREAT) && (flags & IPC_EXCL)) {
        errno = EEXIST;
        return -1;
      }
      return STARTER_ID;
    }
    if (flags & IPC_CREAT) {
      started = true;
      return STARTER_ID;
    }
    errno = ENOENT;
    return -1;
  }
  typedef int (*ShmgetFn)(key_t, size_t, int);
  static ShmgetFn real = (ShmgetFn)dlsym(RTLD_NEXT, "shmget");
  if (!real) {
    errno = ENOSYS;
    return -1;
  }
  return real(key, size, flags);
}
