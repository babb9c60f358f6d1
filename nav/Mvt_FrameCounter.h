// GOP frame counter of the nav generators: a short list of the latest groups of
// pictures, each opened by an I frame, to which later P and B frames are
// assigned by their presentation key; it decides whether a frame is counted and
// keeps a per-GOP count of accepted frames. One nav job at a time uses it.
#pragma once

#include <stdint.h>

#include "platform/tap.h"

// One group of pictures.
struct tGOPFrameCtr {
  dword Key;     // presentation key of the GOP's I frame
  byte IFrames;  // 1 when created, 2 once the next I frame arrived (closed)
  byte PFrames;  // P frames assigned to the GOP
  byte Counter;  // accepted frames counted for the GOP (wraps at 256)
  byte Spare;
};
static_assert(sizeof(tGOPFrameCtr) == 8, "a GOP entry holds 8 bytes of state");

constexpr int FRAMECOUNTER_MAX_GOPS = 99;  // capacity of the list
constexpr int FRAMECOUNTER_KEPT_GOPS = 3;  // GOPs kept after an I frame

// Entries 0 .. NrGOPFrameCtr - 1, oldest first; entry 0 is the active GOP.
extern tGOPFrameCtr GOPFrameCtr[FRAMECOUNTER_MAX_GOPS];
extern int NrGOPFrameCtr;

// ---------------------------------------------------------------- life cycle
// Empties the list (called at the start of every nav job).
void FrameCounter_Create(void);

// ---------------------------------------------------------------- frames
// Frame types, numbered as MPEG-2's picture_coding_type (ISO/IEC 13818-2
// 6.3.9 table 6-12).
enum : int { FRAME_I = 1, FRAME_P = 2, FRAME_B = 3 };
// Type FRAME_I, FRAME_P or FRAME_B with its presentation key; non-zero when the frame
// is accepted (counted). Any other type returns 0 and changes nothing.
int FrameCounter_AddFrame(int Type, dword Key);
// Appends a GOP for the key and closes the previous one; keeps at most three
// GOPs. 1, or 0 when the list is full.
int FrameCounter_AddIFrame(dword Key);
// Assigns a P frame to its GOP and makes that GOP active. 1, or 0 when the
// list is empty.
int FrameCounter_AddPFrame(dword Key);
// Accepts a B frame only when its GOP is closed or holds a P frame; its GOP
// then becomes active. 0 when rejected or the list is empty.
int FrameCounter_AddBFrame(dword Key);

// ---------------------------------------------------------------- counters
// Counter of the active GOP; 0 when the list is empty.
byte FrameCounter_GetActiveCounter(void);
// Counter + 1 in every GOP of the list.
void FrameCounter_IncrementCounter(void);
// Counter + 1 in every GOP except the newest.
void FrameCounter_IncrementHDCounter(void);
// Drops the N oldest GOPs so that entry N becomes the active one. Nothing
// happens when N <= 0 or N >= NrGOPFrameCtr.
void FrameCounter_ActivateGOP(int N);
