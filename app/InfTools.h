// Direct access to single fields of a recording's ".inf" header: each call
// opens the information file, reads or patches one field in place and closes
// it again. The layout constants (INF_*) come from the header codec's family.
#pragma once

#include <stdint.h>

#include "lib/recheader/recheader.h"
#include "platform/tap.h"

// The oldest TF time a receiver with a set clock gives (MJD 53369, 30 December
// 2004 00:00): file times below it come from an unset clock, and header start
// times up to it are not trusted.
constexpr dword OLDEST_TRUSTED_TF_TIME = 0xD0790000;

// Path contract of every path-based call: the recording's path or the
// information file's own; ".inf" is appended unless the path already ends
// with it. Writers open for update only and never create a file.

// ---------------------------------------------------------------- readers
word GetVideoPidFromInf(const char *path);    // 0 on failure
dword GetTimeStampFromInf(const char *path);  // StartTime; 0 on failure
dword GetDurationFromInf(const char *path);   // seconds; 0 on failure
bool isRadioService(const char *path);        // service type 1
byte GetVideoStreamType(const char *path);    // 0xFF on failure
bool isHDVideoStream(const char *path);       // HD stream type via GetVideoStreamType
bool isHDbyINF(const char *path);             // HD stream type; false on failure
// The whole crypt byte; 2 when the file cannot be opened, 0 for a null/empty path.
byte GetCryptFlag(const char *path);
bool isCIPRec(const char *path);              // CI+ flag non-zero
// Each non-null output receives its ScanFlags bit (0 or the mask). 0 for a
// null/empty path, else 1 (outputs untouched when the file cannot be opened).
int GetScanFlagsFromInf(const char *path, byte *Scanned, byte *DoNotScan, byte *HasBeenStripped,
                        byte *ToBeStripped, byte *ScrambledPackets);

// ---------------------------------------------------------------- writers
// A header that is there but cannot be read or written is told in the log
// ("Failed to update the header ..."); one that is missing, a link or no
// regular file is left alone without a word.
void SetDurationInInf(const char *path, dword Seconds);
// Crypted non-zero: 1; else 2 unless the stored byte is 0. Rewritten only when
// it changes (the whole byte). 0 when the header is there but could not be
// updated, else 1.
int SetCryptFlag(const char *path, int Crypted);
void ClearTSFlag(const char *path);  // clears bit 6 of Flags2 when set
// For each non-null pointer: non-zero sets the bit, zero clears it. 0 for a
// null/empty path or a header that is there but could not be updated, else 1.
int SetScanFlagsFromInf(const char *path, const byte *Scanned, const byte *DoNotScan,
                        const byte *HasBeenStripped, const byte *ToBeStripped,
                        const byte *ScrambledPackets);

// ---------------------------------------------------------------- other
const char *GetCryptFlagString(byte Value);  // "FTA", "crypted", ..., "???"
// True when the information file is non-empty; otherwise deletes that name.
bool hasINF(const char *path);
// True when RecPath + ".nav" is non-empty; otherwise deletes that name.
bool hasNAV(const char *RecPath);
// Sets the file's modification time from the header's start time (when later
// than 30 Dec 2004 00:00); *TimeOut (may be null) gets the TF time. 1 on success;
// 0 also for a file that is a link or lies behind one (never followed).
bool HDD_RepairTimeStamp(const char *path, dword *TimeOut);
