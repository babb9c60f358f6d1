// Event delivery of the simulated firmware: a queue of pending events, the
// plug-in's handler, nested delivery through TAP_SystemProc and the exit flag
// that TAP_Exit raises (the host's loop checks it; nothing unwinds the stack).
#include <deque>
#include <mutex>

#include "sim/host.h"
#include "sim/sim_internal.h"

namespace {
struct Event {
  word code;
  dword p1, p2;
};
std::recursive_mutex eventMutex;
std::deque<Event> pending;
SimEventHandler handler = nullptr;
bool exitCalled = false;
int depth = 0;
int maxDepth = 0;
dword lastResult = 0;
void (*roundHook)(void) = nullptr;
}  // namespace

namespace sim {
void ResetEvents() {
  std::lock_guard<std::recursive_mutex> lock(eventMutex);
  pending.clear();
  handler = nullptr;
  exitCalled = false;
  depth = 0;
  maxDepth = 0;
  lastResult = 0;
}
}  // namespace sim

void SimSetEventHandler(SimEventHandler h) {
  std::lock_guard<std::recursive_mutex> lock(eventMutex);
  handler = h;
}

void SimPostEvent(word event, dword param1, dword param2) {
  std::lock_guard<std::recursive_mutex> lock(eventMutex);
  pending.push_back(Event{event, param1, param2});
}

size_t SimPendingEvents(void) {
  std::lock_guard<std::recursive_mutex> lock(eventMutex);
  return pending.size();
}

dword SimSendEvent(word event, dword param1, dword param2) {
  SimEventHandler h;
  {
    std::lock_guard<std::recursive_mutex> lock(eventMutex);
    h = handler;
    depth++;
    if (depth > maxDepth) maxDepth = depth;
  }
  dword r = h ? h(event, param1, param2) : param1;
  std::lock_guard<std::recursive_mutex> lock(eventMutex);
  depth--;
  lastResult = r;
  return r;
}

// Delivers the events that are pending now; events posted meanwhile wait for
// the next round.
int SimDeliverPending(void) {
  size_t n;
  {
    std::lock_guard<std::recursive_mutex> lock(eventMutex);
    n = pending.size();
  }
  int delivered = 0;
  while (n--) {
    Event e;
    {
      std::lock_guard<std::recursive_mutex> lock(eventMutex);
      if (pending.empty()) break;
      e = pending.front();
      pending.pop_front();
    }
    SimSendEvent(e.code, e.p1, e.p2);
    delivered++;
  }
  return delivered;
}

void SimSetRoundHook(void (*hook)(void)) {
  std::lock_guard<std::recursive_mutex> lock(eventMutex);
  roundHook = hook;
}

bool SimExitCalled(void) {
  std::lock_guard<std::recursive_mutex> lock(eventMutex);
  return exitCalled;
}

int SimEventDepth(void) {
  std::lock_guard<std::recursive_mutex> lock(eventMutex);
  return depth;
}

int SimMaxEventDepth(void) {
  std::lock_guard<std::recursive_mutex> lock(eventMutex);
  return maxDepth;
}

extern "C" {

void TAP_Exit(void) {
  std::lock_guard<std::recursive_mutex> lock(eventMutex);
  exitCalled = true;
}

// One nested round: whatever is pending, plus an idle event when nothing is,
// as the firmware keeps ticking while a long step waits here.
void TAP_SystemProc(void) {
  void (*hook)(void);
  {
    std::lock_guard<std::recursive_mutex> lock(eventMutex);
    hook = roundHook;
  }
  if (hook) hook();
  {
    std::lock_guard<std::recursive_mutex> lock(eventMutex);
    if (pending.empty()) pending.push_back(Event{EVT_IDLE, 0, 0});
  }
  // A firmware round takes time: without this a plug-in waiting in a
  // TAP_SystemProc loop for a timeout would wait forever on a stopped clock.
  sim::SystemProcPause();
  SimDeliverPending();
}

}  // extern "C"
