// Controls of the simulated receiver for its hosts: boxsim's options and the
// unit tests set the box root, the clock, the model and what is being played or
// recorded through these calls.
#pragma once

#include <stdint.h>

#include "platform/tap.h"

extern "C" const char *SimBoxRoot(void);

// Uses hostDir as the box root R (creating R/mnt/hd, R/mnt/hd/tmp, R/bin,
// R/dev/pts, R/proc) and resets the TAP current directory to the disk root.
void SimSetBoxRoot(const char *hostDir);

// Back to the defaults: no timers, no recording, no playback, clock at the PC's
// local time, tick 0, normal viewing, default model. The box root stays.
void SimResetHost(void);

// Local time that TAP_GetTime reports at the current tick; it then advances
// with the ticks.
void SimSetLocalTime(int year, int month, int day, int hour, int minute, int second);
void SimSetTick(dword tick);
void SimAdvanceTicks(dword ticks);
void SimSetUptime(dword hundredths);  // uptime at tick 0, written to R/proc/uptime

void SimSetSystemId(dword id);
void SimSetFirmwareVersion(dword version);
void SimSetOsdLanguage(int language);
void SimSetState(dword state, dword subState);

// The recording that TAP_Hdd_GetPlayInfo reports (box path of the recording or
// its .inf; null: nothing is played) with its play mode.
void SimSetPlaying(const char *boxPath, byte playMode);
// A running recording in a slot (null path: the slot is free).
void SimSetRecording(int slot, const char *boxPath, dword startTF, dword endTF);
