// Receiver state and identity: the firmware's main and sub state, the model's
// system id, the firmware version and the system variables (menu language).
#include <atomic>

#include "sim/host.h"
#include "sim/sim_internal.h"

namespace {
constexpr dword DEFAULT_SYSTEM_ID = 22010;   // a TMS satellite model
constexpr dword DEFAULT_FIRMWARE = 0x1225;
std::atomic<dword> mainState{STATE_Normal};
std::atomic<dword> subState{SUBSTATE_Normal};
std::atomic<dword> systemId{DEFAULT_SYSTEM_ID};
std::atomic<dword> firmware{DEFAULT_FIRMWARE};
std::atomic<int> language{0};
}  // namespace

namespace sim {
void ResetSystem() {
  mainState = STATE_Normal;
  subState = SUBSTATE_Normal;
  systemId = DEFAULT_SYSTEM_ID;
  firmware = DEFAULT_FIRMWARE;
  language = 0;
}
}  // namespace sim

void SimSetSystemId(dword id) { systemId = id; }
void SimSetFirmwareVersion(dword version) { firmware = version; }
void SimSetOsdLanguage(int lang) { language = lang; }
void SimSetState(dword state, dword sub) {
  mainState = state;
  subState = sub;
}

extern "C" {

void TAP_GetState(dword *state, dword *sub) {
  if (state) *state = mainState;
  if (sub) *sub = subState;
}

dword TAP_GetSystemId(void) { return systemId; }
dword TAP_GetVersion(void) { return firmware; }

// Only the menu language is known; other variables read as 0.
int TAP_GetSystemVar(int varId) {
  if (varId == SYSVAR_OsdLan) return language;
  sim::Unimp(__builtin_return_address(0), "TAP_GetSystemVar(%d)", varId);
  return 0;
}

}  // extern "C"
