// Single-field accessors of the ".inf" recording header. Every call opens the
// information file, touches one field at its fixed offset and closes the file;
// nothing is cached, so the calls are safe from any thread. A header that is a
// link, or lies behind one, is neither read nor written.
#include "app/InfTools.h"

#include <stdio.h>
#include <string.h>

#include "app/TSTools.h"
#include "lib/bytes/bytes.h"
#include "lib/text/text.h"
#include "lib/time/time.h"
#include "platform/boxfile.h"

// The information file's box path for path in out (512 bytes); 0 for a
// null/empty path or a name that does not fit.
static int InfName(const char *path, char *out) {
  if (path == nullptr || path[0] == '\0') return 0;
  int n;
  if (StringEndsWith(path, ".inf"))
    n = snprintf(out, 512, "%s", path);
  else
    n = snprintf(out, 512, "%s.inf", path);
  return n > 0 && n < 512;
}

// Opens the information file of path in mode ("rb" or "r+b"); null when it
// cannot be opened. Only a regular file reached without a link counts: a
// header linked elsewhere (into another disk, or the PC's own files under the
// simulator) is neither read nor written.
static FILE *OpenInf(const char *path, const char *mode) {
  char name[512];
  if (!InfName(path, name)) return nullptr;
  return BoxFopenRegular(name, mode);
}

// Deletes a box path (an empty sidecar must not survive).
static void UnlinkBoxPath(const char *boxPath) { BoxUnlink(boxPath); }

// Reads n bytes at offset; 0 when the file cannot be opened. A short file
// leaves the rest of out as the caller initialised it.
static int ReadField(const char *path, size_t offset, byte *out, size_t n) {
  FILE *f = OpenInf(path, "rb");
  if (f == nullptr) return 0;
  if (fseek(f, (long)offset, SEEK_SET) == 0) {
    size_t got = fread(out, 1, n, f);
    (void)got;
  }
  fclose(f);
  return 1;
}

// Opens the information file for update (never creating it).
static FILE *OpenForUpdate(const char *path) { return OpenInf(path, "r+b"); }

static void WriteAt(FILE *f, size_t offset, const byte *data, size_t n) {
  if (fseek(f, (long)offset, SEEK_SET) == 0) fwrite(data, 1, n, f);
}

word GetVideoPidFromInf(const char *path) {
  byte b[2] = {0, 0};
  if (!ReadField(path, INF_VIDEOPID, b, 2)) return 0;
  return GetLE16(b);
}

dword GetTimeStampFromInf(const char *path) {
  byte b[4] = {0, 0, 0, 0};
  if (!ReadField(path, INF_STARTTIME, b, 4)) return 0;
  return GetLE32(b);
}

dword GetDurationFromInf(const char *path) {
  byte b[4] = {0, 0, 0, 0};
  if (!ReadField(path, INF_DURATIONMIN, b, 4)) return 0;
  return (dword)GetLE16(b) * 60 + GetLE16(b + 2);
}

bool isRadioService(const char *path) {
  byte b = 0;
  return ReadField(path, INF_SERVICETYPE, &b, 1) && b == 1;
}

byte GetVideoStreamType(const char *path) {
  byte b = 0xFF;
  if (!ReadField(path, INF_VIDEOSTREAMTYPE, &b, 1)) return 0xFF;
  return b;
}

bool isHDVideoStream(const char *path) { return isHDStreamType(GetVideoStreamType(path)); }

bool isHDbyINF(const char *path) {
  byte b = 0;
  return ReadField(path, INF_VIDEOSTREAMTYPE, &b, 1) && isHDStreamType(b);
}

byte GetCryptFlag(const char *path) {
  if (path == nullptr || path[0] == '\0') return 0;
  byte b = CRYPT_UNCRYPTED;  // also what a file too short for the byte gives
  ReadField(path, INF_CRYPTFLAGS, &b, 1);
  return b;
}

bool isCIPRec(const char *path) {
  byte b = 0;
  return ReadField(path, INF_CIPLUSFLAG, &b, 1) && b != 0;
}

int GetScanFlagsFromInf(const char *path, byte *Scanned, byte *DoNotScan, byte *HasBeenStripped,
                        byte *ToBeStripped, byte *ScrambledPackets) {
  if (path == nullptr || path[0] == '\0') return 0;
  byte b = 0;
  if (!ReadField(path, INF_SCANFLAGS, &b, 1)) return 1;
  if (Scanned) *Scanned = b & mvt_HasBeenScanned;
  if (DoNotScan) *DoNotScan = b & iqt_DoNotScan;
  if (HasBeenStripped) *HasBeenStripped = b & tw_HasBeenStripped;
  if (ToBeStripped) *ToBeStripped = b & tw_ToBeStripped;
  if (ScrambledPackets) *ScrambledPackets = b & tw_ScrambledPackets;
  return 1;
}

void SetDurationInInf(const char *path, dword Seconds) {
  FILE *f = OpenForUpdate(path);
  if (f == nullptr) return;
  byte b[4];
  PutLE16(b, (word)(Seconds / 60));
  PutLE16(b + 2, (word)(Seconds % 60));
  WriteAt(f, INF_DURATIONMIN, b, 4);
  fclose(f);
}

void SetCryptFlag(const char *path, int Crypted) {
  FILE *f = OpenForUpdate(path);
  if (f == nullptr) return;
  byte stored = 0;
  if (fseek(f, (long)INF_CRYPTFLAGS, SEEK_SET) == 0 && fread(&stored, 1, 1, f) == 1) {
    if (Crypted != 0 || stored != 0) {
      byte want = Crypted ? CRYPT_CRYPTED : CRYPT_UNCRYPTED;
      if (want != stored) WriteAt(f, INF_CRYPTFLAGS, &want, 1);
    }
  }
  fclose(f);
}

void ClearTSFlag(const char *path) {
  FILE *f = OpenForUpdate(path);
  if (f == nullptr) return;
  byte b = 0;
  if (fseek(f, (long)INF_FLAGS2, SEEK_SET) == 0 && fread(&b, 1, 1, f) == 1 && (b & FLAGS2_TS)) {
    b &= (byte)~FLAGS2_TS;
    WriteAt(f, INF_FLAGS2, &b, 1);
  }
  fclose(f);
}

int SetScanFlagsFromInf(const char *path, const byte *Scanned, const byte *DoNotScan,
                        const byte *HasBeenStripped, const byte *ToBeStripped,
                        const byte *ScrambledPackets) {
  if (path == nullptr || path[0] == '\0') return 0;
  FILE *f = OpenForUpdate(path);
  if (f == nullptr) return 1;
  byte b = 0;
  if (fseek(f, (long)INF_SCANFLAGS, SEEK_SET) == 0 && fread(&b, 1, 1, f) == 1) {
    const struct {
      const byte *value;
      byte mask;
    } bits[] = {{Scanned, mvt_HasBeenScanned},
                {DoNotScan, iqt_DoNotScan},
                {HasBeenStripped, tw_HasBeenStripped},
                {ToBeStripped, tw_ToBeStripped},
                {ScrambledPackets, tw_ScrambledPackets}};
    for (const auto &bit : bits) {
      if (bit.value == nullptr) continue;
      if (*bit.value)
        b |= bit.mask;
      else
        b &= (byte)~bit.mask;
    }
    WriteAt(f, INF_SCANFLAGS, &b, 1);
  }
  fclose(f);
  return 1;
}

const char *GetCryptFlagString(byte Value) {
  switch (Value) {
    case CRYPT_FTA: return "FTA";
    case CRYPT_CRYPTED: return "crypted";
    case CRYPT_UNCRYPTED: return "uncrypted";
    case CRYPT_PARTLY: return "partly crypted";
    default: return "???";
  }
}

bool hasINF(const char *path) {
  char name[512];
  if (!InfName(path, name)) return false;
  if (GetFileSize(name) > 0) return true;
  UnlinkBoxPath(name);
  return false;
}

bool hasNAV(const char *RecPath) {
  if (RecPath == nullptr || RecPath[0] == '\0') return false;
  char name[512];
  int n = snprintf(name, sizeof name, "%s.nav", RecPath);
  if (n <= 0 || n >= (int)sizeof name) return false;
  if (GetFileSize(name) > 0) return true;
  UnlinkBoxPath(name);
  return false;
}

bool HDD_RepairTimeStamp(const char *path, dword *TimeOut) {
  if (path == nullptr || path[0] == '\0' || !BoxIsRegularFile(path)) return false;
  dword start = GetTimeStampFromInf(path);
  if (start <= OLDEST_TRUSTED_TF_TIME) return false;
  // The access time stays; a link in the file's place is never followed.
  if (!BoxSetFileTimes(path, -1, (long long)TF2UnixTime(start))) return false;
  if (TimeOut != nullptr) *TimeOut = start;
  return true;
}
