// GOP frame counter: assigns pictures seen in transmission order to the group
// of pictures they are presented in, and counts the accepted ones per GOP.
#include "nav/Mvt_FrameCounter.h"

#include <string.h>

tGOPFrameCtr GOPFrameCtr[FRAMECOUNTER_MAX_GOPS];
int NrGOPFrameCtr = 0;

void FrameCounter_Create(void) {
  memset(GOPFrameCtr, 0, sizeof GOPFrameCtr);
  NrGOPFrameCtr = 0;
}

// Index of the newest GOP whose key is not above Key; -1 when the key is older
// than every GOP (or the list is empty).
static int FindGOP(dword Key) {
  for (int i = NrGOPFrameCtr - 1; i >= 0; i--)
    if (GOPFrameCtr[i].Key <= Key) return i;
  return -1;
}

void FrameCounter_ActivateGOP(int N) {
  if (N <= 0 || N >= NrGOPFrameCtr) return;
  int left = NrGOPFrameCtr - N;
  memmove(&GOPFrameCtr[0], &GOPFrameCtr[N], (size_t)left * sizeof GOPFrameCtr[0]);
  memset(&GOPFrameCtr[left], 0, (size_t)N * sizeof GOPFrameCtr[0]);
  NrGOPFrameCtr = left;
}

int FrameCounter_AddIFrame(dword Key) {
  if (NrGOPFrameCtr >= FRAMECOUNTER_MAX_GOPS) return 0;
  if (NrGOPFrameCtr > 0) GOPFrameCtr[NrGOPFrameCtr - 1].IFrames++;
  tGOPFrameCtr *e = &GOPFrameCtr[NrGOPFrameCtr++];
  e->Key = Key;
  e->IFrames = 1;
  e->PFrames = 0;
  e->Counter = 0;
  e->Spare = 0;
  if (NrGOPFrameCtr > FRAMECOUNTER_KEPT_GOPS) FrameCounter_ActivateGOP(1);
  return 1;
}

int FrameCounter_AddPFrame(dword Key) {
  int i = FindGOP(Key);
  if (i >= 0) {
    GOPFrameCtr[i].PFrames++;
    FrameCounter_ActivateGOP(i);
    return 1;
  }
  if (NrGOPFrameCtr == 0) return 0;
  GOPFrameCtr[0].PFrames++;
  return 1;
}

int FrameCounter_AddBFrame(dword Key) {
  int i = FindGOP(Key);
  if (i >= 0) {
    if (GOPFrameCtr[i].IFrames + GOPFrameCtr[i].PFrames < 2) return 0;
    FrameCounter_ActivateGOP(i);
    return 1;
  }
  if (NrGOPFrameCtr == 0) return 0;
  return GOPFrameCtr[0].IFrames + GOPFrameCtr[0].PFrames >= 2 ? 1 : 0;
}

int FrameCounter_AddFrame(int Type, dword Key) {
  switch (Type) {
    case 1: return FrameCounter_AddIFrame(Key);
    case 2: return FrameCounter_AddPFrame(Key);
    case 3: return FrameCounter_AddBFrame(Key);
    default: return 0;
  }
}

byte FrameCounter_GetActiveCounter(void) {
  return NrGOPFrameCtr > 0 ? GOPFrameCtr[0].Counter : 0;
}

void FrameCounter_IncrementCounter(void) {
  for (int i = 0; i < NrGOPFrameCtr; i++) GOPFrameCtr[i].Counter++;
}

void FrameCounter_IncrementHDCounter(void) {
  for (int i = 0; i + 1 < NrGOPFrameCtr; i++) GOPFrameCtr[i].Counter++;
}
