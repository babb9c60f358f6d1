// Single-field accessors of the ".inf" recording header. Every call opens the
// information file, touches one field at its fixed offset and closes the file;
// nothing is cached, so the calls are safe from any thread. A header that is a
// link, or lies behind one, is neither read nor written.
#include "app/InfTools.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "app/Log.h"
#include "app/TSTools.h"
#include "lib/bytes/bytes.h"
#include "lib/text/text.h"
#include "lib/time/time.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"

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

// Reads n bytes at offset; 0 when the file cannot be opened or read (a header
// that is there but fails is told: its fields must not pass for zeros). A
// short file leaves the rest of out as the caller initialised it.
static int ReadField(const char *path, size_t offset, byte *out, size_t n) {
  FILE *f = OpenInf(path, "rb");
  int missing = !f && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EISDIR ||
                       errno == EINVAL || errno == ENAMETOOLONG);
  int ok = f != nullptr;
  if (f && fseek(f, (long)offset, SEEK_SET) == 0) {
    size_t got = BoxFread(out, 1, n, f);
    (void)got;
    ok = !BoxFerror(f);
  }
  if (f) fclose(f);
  if (!ok && !missing) {
    char line[BOX_PATH_SIZE + 48];
    snprintf(line, sizeof line, "Failed to read the header of '%s'", path);
    WriteLog(line);
  }
  return ok;
}

// Opens the information file for update (never creating it). *missing is 1
// when there is no usable header (none, a link, no regular file), 0 when one
// is there but could not be opened.
static FILE *OpenForUpdate(const char *path, int *missing) {
  FILE *f = OpenInf(path, "r+b");
  *missing = !f && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EISDIR ||
                    errno == EINVAL || errno == ENAMETOOLONG);
  return f;
}

static int WriteAt(FILE *f, size_t offset, const byte *data, size_t n) {
  return fseek(f, (long)offset, SEEK_SET) == 0 && BoxFwrite(data, 1, n, f) == n;
}

// Closes a header opened for update; 0 (logged) when ok was 0 or the close
// fails, so that a header left as it was is told.
static int EndUpdate(const char *path, FILE *f, int ok) {
  ok = !BoxFerror(f) && ok;
  if (fclose(f) != 0) ok = 0;
  if (!ok) {
    char line[BOX_PATH_SIZE + 48];
    snprintf(line, sizeof line, "Failed to update the header of '%s'", path);
    WriteLog(line);
  }
  return ok;
}

// A header that is there but could not be opened for update: told, 0.
static int OpenFailed(const char *path, int missing) {
  if (missing) return 1;
  char line[BOX_PATH_SIZE + 48];
  snprintf(line, sizeof line, "Failed to update the header of '%s'", path);
  WriteLog(line);
  return 0;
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
  int missing;
  FILE *f = OpenForUpdate(path, &missing);
  if (f == nullptr) {
    OpenFailed(path, missing);
    return;
  }
  byte b[4];
  PutLE16(b, (word)(Seconds / 60));
  PutLE16(b + 2, (word)(Seconds % 60));
  EndUpdate(path, f, WriteAt(f, INF_DURATIONMIN, b, 4));
}

int SetCryptFlag(const char *path, int Crypted) {
  int missing;
  FILE *f = OpenForUpdate(path, &missing);
  if (f == nullptr) return OpenFailed(path, missing);
  byte stored = 0;
  int ok = 1;
  if (fseek(f, (long)INF_CRYPTFLAGS, SEEK_SET) == 0 && BoxFread(&stored, 1, 1, f) == 1) {
    if (Crypted != 0 || stored != 0) {
      byte want = Crypted ? CRYPT_CRYPTED : CRYPT_UNCRYPTED;
      if (want != stored) ok = WriteAt(f, INF_CRYPTFLAGS, &want, 1);
    }
  }
  return EndUpdate(path, f, ok);
}

void ClearTSFlag(const char *path) {
  int missing;
  FILE *f = OpenForUpdate(path, &missing);
  if (f == nullptr) {
    OpenFailed(path, missing);
    return;
  }
  byte b = 0;
  int ok = 1;
  if (fseek(f, (long)INF_FLAGS2, SEEK_SET) == 0 && BoxFread(&b, 1, 1, f) == 1 && (b & FLAGS2_TS)) {
    b &= (byte)~FLAGS2_TS;
    ok = WriteAt(f, INF_FLAGS2, &b, 1);
  }
  EndUpdate(path, f, ok);
}

int SetScanFlagsFromInf(const char *path, const byte *Scanned, const byte *DoNotScan,
                        const byte *HasBeenStripped, const byte *ToBeStripped,
                        const byte *ScrambledPackets) {
  if (path == nullptr || path[0] == '\0') return 0;
  int missing;
  FILE *f = OpenForUpdate(path, &missing);
  if (f == nullptr) return OpenFailed(path, missing);
  byte b = 0;
  int ok = 1;
  if (fseek(f, (long)INF_SCANFLAGS, SEEK_SET) == 0 && BoxFread(&b, 1, 1, f) == 1) {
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
    ok = WriteAt(f, INF_SCANFLAGS, &b, 1);
  }
  return EndUpdate(path, f, ok);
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

// True when the sidecar is there and not empty, or cannot be looked at (it
// may well be there: it is not removed). An empty one is removed.
static bool NonEmptySidecar(const char *name) {
  struct stat st;
  if (!BoxLstat(name, &st)) return errno != ENOENT && errno != ENOTDIR;
  if (st.st_size > 0) return true;
  BoxUnlink(name);
  return false;
}

bool hasINF(const char *path) {
  char name[512];
  if (!InfName(path, name)) return false;
  return NonEmptySidecar(name);
}

bool hasNAV(const char *RecPath) {
  if (RecPath == nullptr || RecPath[0] == '\0') return false;
  char name[512];
  int n = snprintf(name, sizeof name, "%s.nav", RecPath);
  if (n <= 0 || n >= (int)sizeof name) return false;
  return NonEmptySidecar(name);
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
