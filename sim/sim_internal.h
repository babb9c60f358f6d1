// State and helpers shared by the simulator's own source files (not part of the
// TAP API and not for the plug-in): the host settings, low-memory records, the
// mapping of TAP disk paths, fault injection and the unimp/guest logs.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/tap.h"

namespace sim {

// ---- box root and TAP disk paths
// The box root as set by SimSetBoxRoot ("" before).
const std::string &Root();
// Resolves a TAP disk name (absolute below the disk root, or relative to the
// current TAP folder) to its box path "/mnt/hd/..." with "." and ".." folded;
// ".." never climbs above the disk root. False for a null or empty name.
bool TapToBoxPath(const char *name, std::string &boxPath);
// Host path of a box path: root + boxPath.
std::string HostPath(const std::string &boxPath);
// Current TAP folder as the TAP table shows it ("/mnt/hd/DataFiles", "/mnt/hd/" at the root).
std::string CurrentBoxDir();
void ResetDisk();

// ---- low memory: every record the plug-in reaches through a 32-bit word
void *LowAlloc(size_t size);  // zeroed; null when the low 4 GiB are exhausted
void LowFree(void *p);
// A low-memory copy of text, of at least capacity bytes.
char *LowStrdup(const char *text, size_t capacity);

// ---- fault injection: true when this call of the named operation must fail
bool FaultHit(const char *name);
void ResetFaults();
// While one lives on a thread, the box-path file calls the firmware itself
// makes (platform/boxfile.h) are neither counted nor faulted as the plug-in's
// host calls: a TAP call counts under its own name only.
struct FirmwareHostCalls {
  FirmwareHostCalls();
  ~FirmwareHostCalls();
  FirmwareHostCalls(const FirmwareHostCalls &) = delete;
  FirmwareHostCalls &operator=(const FirmwareHostCalls &) = delete;
};

// ---- logs
enum : unsigned { LOG_UNIMP = 1, LOG_GUEST = 2 };
extern std::atomic<unsigned> logMask;
// A stub was called: logged once per call site (return address).
void Unimp(const void *site, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The plug-in misused the API (bad handle, region out of range...).
void Guest(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
extern std::atomic<unsigned> guestErrors;

// ---- clock
void ResetClock();
// Simulated local time in seconds since 1970 (as if the local time were UTC).
int64_t LocalSecondsNow();
extern std::atomic<int> tzMinutes;  // local time minus UTC in minutes, daylight saving included
extern std::atomic<bool> dstInEffect;
// The time one TAP_SystemProc round takes: 1 tick on a stopped clock, 1 ms otherwise.
void SystemProcPause();

// ---- others
void ResetSystem();
void ResetRecPlay();
void ResetTimers();
void ResetEvents();
void ResetText();
void ResetOsd();
void ResetTapTable();

// The TAP table's directory record of this plug-in (low memory): its word at
// 4 points to the current directory text. Updated by TAP_Hdd_ChangeDir.
void *TapDirRecord();
void SetTapDirText(const std::string &boxDir);

}  // namespace sim

namespace sim {
bool LowOwned(const void *p);  // p is the start of a live LowAlloc block
}

namespace sim {
// A firmware file record (not an open handle) naming boxPath; LowFree its parts.
void *MakeFileRecord(const std::string &boxPath);
// Called after the host changed something the firmware's exported tables mirror.
void AddFirmwareSync(void (*hook)());
void SyncFirmware();  // runs the hooks
// Reset hooks of the firmware blocks (run by SimResetHost).
void AddFirmwareReset(void (*hook)());
void *RecSlotRecord(int slot);
}  // namespace sim

namespace sim {
// Geometry of a live region; false when there is none of that number.
bool OsdGeometry(int rgn, int &x, int &y, int &w, int &h);
}  // namespace sim
