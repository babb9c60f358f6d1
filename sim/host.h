// Controls of the simulated receiver for its hosts: boxsim's options and the
// unit tests set the box root, the clock, the model and what is being played or
// recorded through these calls, drive events and inject faults.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/tap.h"

extern "C" const char *SimBoxRoot(void);

// ---------------------------------------------------------------- box root
// Uses hostDir as the box root R (creating R/mnt/hd/{DataFiles,ProgramFiles/Settings,tmp},
// R/bin, R/dev/pts, R/proc), writes R/proc/uptime and resets the TAP current
// directory to the disk root. Returns 1, or 0 when hostDir is unusable or
// longer than BOX_ROOT_SIZE - 1 bytes (platform/boxpath.h).
int SimSetBoxRoot(const char *hostDir);

// Back to the defaults: no timers, no recording, no playback, no faults, no
// pending events or handler, clock stopped at tick 0 with the PC's local time,
// normal viewing, default model, files closed, current directory the disk root.
// The box root stays.
void SimResetHost(void);

// ---------------------------------------------------------------- clock
// Local time that TAP_GetTime reports at the current tick; it then advances
// with the ticks.
void SimSetLocalTime(int year, int month, int day, int hour, int minute, int second);
int64_t SimLocalSeconds(void);  // local time now, seconds since 1970 (local as if UTC)
void SimSetTick(dword tick);
void SimAdvanceTicks(dword ticks);
// 0: ticks move only through SimSetTick/SimAdvanceTicks/TAP_Delay/TAP_SystemProc
// (the default); F > 0: ticks follow the PC's monotonic clock times F.
void SimSetClockSpeed(double factor);
// Names the calling thread as the firmware's (the one that delivers events).
// On a stepped clock only that thread moves time through TAP_Delay; another
// thread's TAP_Delay waits until the firmware's rounds have moved the clock
// that far (or, when the firmware's thread makes no round for 0.1 s, moves it
// by one tick per 0.1 s itself). Before any thread is named, every TAP_Delay
// moves the clock.
void SimSetFirmwareThread(void);
void SimSetUptime(dword hundredths);  // uptime at tick 0, written to R/proc/uptime
dword SimUptime(void);                // uptime now in 1/100 s
int SimWriteUptime(void);             // rewrites R/proc/uptime; 1 on success
// Local time minus UTC in minutes, daylight saving included (file times in
// folder entries are local; the firmware's time settings block shows it).
void SimSetTimeZone(int minutesEastOfUtc);
int SimTimeZone(void);
// Whether daylight saving is in effect (the time settings block's DST state 3).
void SimSetDaylightSaving(bool inEffect);
bool SimDaylightSaving(void);

// ---------------------------------------------------------------- model and state
void SimSetSystemId(dword id);
void SimSetFirmwareVersion(dword version);
void SimSetOsdLanguage(int language);
void SimSetState(dword state, dword subState);

// ---------------------------------------------------------------- recording, playback
constexpr int SIM_REC_SLOTS = 8;  // slots the simulator keeps; the model says how many are used
// The recording that TAP_Hdd_GetPlayInfo reports (box path of the recording or
// its .inf; the record always names the .inf; null: nothing is played) with
// its play mode (0 none, 2 playing, 5 playing a recording file).
void SimSetPlaying(const char *boxPath, byte playMode);
std::string SimPlayingPath(void);  // the .inf box path, "" when nothing is played
// A running recording in a slot (null path: the slot is free).
void SimSetRecording(int slot, const char *boxPath, dword startTF, dword endTF);

// ---------------------------------------------------------------- timers
constexpr size_t SIM_MAX_TIMERS = 100;
enum : int { SIM_TIMER_ERR_INVALID = 1, SIM_TIMER_ERR_FULL = 2, SIM_TIMER_ERR_OVERLAP = 3 };
std::vector<TYPE_TimerInfo> SimTimers(void);
void SimClearTimers(void);

// ---------------------------------------------------------------- events
typedef dword (*SimEventHandler)(word event, dword param1, dword param2);
void SimSetEventHandler(SimEventHandler handler);
void SimPostEvent(word event, dword param1, dword param2);  // queued for the next round
size_t SimPendingEvents(void);
// Calls the handler at once (0 handlers: returns param1) and returns its result.
dword SimSendEvent(word event, dword param1, dword param2);
// Delivers the events pending now; returns how many.
int SimDeliverPending(void);
bool SimExitCalled(void);  // TAP_Exit was called since the last reset
// Called at the start of every TAP_SystemProc round (before the round's events),
// so that a host can deliver what is due while the plug-in waits in a long step.
// Null: none. Not cleared by SimResetHost.
void SimSetRoundHook(void (*hook)(void));
int SimEventDepth(void);     // handler calls in progress on the stack
int SimMaxEventDepth(void);  // deepest nesting seen since the last reset

// ---------------------------------------------------------------- console output
// On: TAP_Print output is kept for SimTakePrinted instead of going to stdout.
void SimCapturePrint(bool on);
std::string SimTakePrinted(void);

// ---------------------------------------------------------------- disk
std::string SimCurrentDir(void);  // current TAP folder: "/" or "/DataFiles/..."
size_t SimOpenFileCount(void);    // TAP file handles open now
long SimLiveHeapBlocks(void);     // TAP_MemAlloc blocks not yet freed
// The attribute a folder search gives a link, whatever it points to: neither
// a file (ATTR_NORMAL) nor a folder (ATTR_FOLDER).
constexpr byte SIM_ATTR_LINK = 0x00;
// A firmware whose disk calls follow links (a search reports what a link
// points to, entering and opening go through it), as a receiver's may, for
// tests of the plug-in's own guards. Off after SimResetHost.
void SimSetDiskFollowsLinks(bool follow);

// ---------------------------------------------------------------- faults and logs
// "NAME:N" makes the N-th call of that operation fail, "NAME:N+" every call
// from the N-th on. Names: the TAP calls fopen fread fwrite fseek create
// delete changedir findfirst memalloc timer_add osd_create, and the plug-in's
// host file calls host_open host_read host_write host_rename host_link
// host_unlink host_stat host_mkdir host_readdir host_system (platform/boxfile.h).
// Returns 0 for a malformed text or an unknown name.
int SimSetFault(const char *spec);
void SimClearFaults(void);
// Every name SimSetFault accepts, in the order above.
std::vector<std::string> SimFaultNames(void);
// Calls of each operation since the last reset (faulted ones too), by name in
// the order of SimFaultNames.
std::vector<std::pair<std::string, unsigned>> SimFaultCalls(void);
enum : unsigned { SIM_LOG_UNIMP = 1, SIM_LOG_GUEST = 2 };
void SimSetLogMask(unsigned mask);
void SimSetLogStream(FILE *stream);  // null: stderr
unsigned SimGuestErrorCount(void);   // misuse reports since the last reset

// ---------------------------------------------------------------- screen
// The screen as the last TAP_Osd_Sync composed it (opaque ARGB, row by row).
std::vector<dword> SimScreen(void);
dword SimScreenPixel(int x, int y);
int SimScreenshot(const char *hostPath);  // PNG; 1 on success
// Writes pixels of the screen's size (as SimScreen gives them) as a PNG; 1 on success.
int SimWritePng(const char *hostPath, const std::vector<dword> &screen);
std::vector<int> SimRegions(void);        // region numbers alive now
byte SimPlaneTransparency(void);          // of plane 2: 255 opaque, 0 invisible
int SimNormalLevel(void);                 // TAP_ExitNormal calls not yet undone
unsigned SimSyncCount(void);

// ---------------------------------------------------------------- low memory
// Zeroed memory that a firmware record's 32-bit word can address.
void *SimLowAlloc(size_t size);
void SimLowFree(void *p);
