// The job frame that both nav generators share: the packet loop over the
// recording (reading, progress, stop and pause requests, PCR and encryption
// rules, the section assembler) and the temporary nav file the generators
// write their records to.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "lib/psbuffer/psbuffer.h"
#include "platform/tap.h"

// What a generator plugs into the frame.
struct NavGenerator {
  int IsHD;                  // selects the log texts of the encryption rules
  const char *StartLine;     // logged when the job starts
  void (*Reset)(void);       // clears the generator's own state
  // Scans one complete PES packet of the video PID: Unit->Length payload bytes;
  // PSBuffer_PosAt gives the file position of any of them.
  void (*ScanUnit)(const PSBufferSlot *Unit);
};

// The two generators (SD: MPEG-2, HD: H.264).
extern const NavGenerator kSDGenerator;
extern const NavGenerator kHDGenerator;

// Runs the whole job for RecPath. Returns 1 when the nav was handed to
// ActivateNewNav (end of file), 0 for every other ending.
int RunNavJob(const char *RecPath, bool Is192, const NavGenerator *Gen);

// Where NavWriteRecord writes (RunNavJob sets the temporary nav; null drops
// the records).
void NavSetOutput(FILE *Out);

// Appends one record to the temporary nav file and counts it in
// ThreadCommMvt.NavRecords. Only valid inside a generator's ScanUnit.
void NavWriteRecord(const byte *Record, int Size);

// Logs fmt with the one "%s" replaced by path (a long path is cut to fit the
// 512-byte line).
void NavLogPath(const char *fmt, const char *path);

// Copies up to n bytes of Data[at..Length) into out and zero-fills the rest, so
// that fixed-size header reads near the end of a unit stay inside it.
void NavCopyWindow(const byte *Data, int32_t Length, int32_t at, byte *out, int n);

// Bytes of a PES header that the PTS reader looks at (up to the DTS).
constexpr int NAV_PES_PTS_WINDOW = 19;
// The PTS as the generators keep it (its top 32 bits) counts 45 per millisecond.
constexpr dword NAV_PTS_TICKS_PER_MS = 45;

// For the PES header at Data[i] (Length bytes in all): *CurPTS takes its PTS
// when it has one, and while *CurPTS is non-zero the job's FirstPTS (once)
// and LastPTS take it.
void NavTakePesPts(const byte *Data, int32_t Length, int32_t i, dword *CurPTS);

// Position of the first 00 00 01 at or after i whose start code lies below
// Length - 5 (the generators' scan limit); -1 when there is none.
int32_t NavFindStartCode(const byte *Data, int32_t Length, int32_t i);
