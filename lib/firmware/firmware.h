// Firmware access layer: looks up the few firmware symbols the TAP API does not
// offer, by name at run time, and wraps each in an accessor that degrades to a
// fixed value when the running firmware lacks it. Also identifies the receiver
// model through the model list "FirmwareTMS.dat".
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

// ---------------------------------------------------------------- system types
// Receiver model families as the model list numbers them; 0 is unknown.
enum SYSTEM_TYPE : int {
  ST_UNKNOWN = 0,
  ST_S = 1,
  ST_T = 2,
  ST_C = 3,
  ST_T5700 = 4,
  ST_TMSS = 5,
  ST_TMST = 6,
  ST_TMSC = 7,
  ST_T5800 = 8,
  ST_TF7k7HDPVR = 11,
};

// ---------------------------------------------------------------- model list layout
// "FirmwareTMS.dat", little-endian throughout.
//   OFFSET      SIZE     CONTENT
//   0           4        magic FWDAT_MAGIC
//   4           4        not used
//   8           4        must be 0
//   12          4        number of model records N
//   16          4        not used
//   20          N * 348  model records
//   20 + N*348  rest     further data, not used here
constexpr dword FWDAT_MAGIC = 0x12345678;
constexpr size_t FWDAT_HDR_MAGIC = 0;
constexpr size_t FWDAT_HDR_ZERO = 8;
constexpr size_t FWDAT_HDR_COUNT = 12;
constexpr size_t FWDAT_HDR_UNUSED2 = 16;
constexpr size_t FWDAT_HDR_SIZE = 20;
static_assert(FWDAT_HDR_UNUSED2 + 4 == FWDAT_HDR_SIZE, "model list header layout");

// Model record; only these fields are read, the other bytes are not interpreted.
//   OFFSET SIZE CONTENT
//   0      2    system id (GetSysID)
//   4      288  model name, NUL-terminated
//   292    4    system type (SYSTEM_TYPE)
//   324    4    number of recording slots
//   328    1    recording extension: 0 ".rec", 1 ".mpg"
//   329    19   not interpreted
constexpr size_t FWDAT_REC_SYSID = 0;
constexpr size_t FWDAT_REC_NAME = 4;
constexpr size_t FWDAT_REC_NAME_SIZE = 288;
constexpr size_t FWDAT_REC_SYSTYPE = 292;
constexpr size_t FWDAT_REC_RECSLOTS = 324;
constexpr size_t FWDAT_REC_RECEXT = 328;
constexpr size_t FWDAT_REC_SIZE = 348;
static_assert(FWDAT_REC_NAME + FWDAT_REC_NAME_SIZE == FWDAT_REC_SYSTYPE, "model name field");
static_assert(FWDAT_REC_RECEXT + 1 + 19 == FWDAT_REC_SIZE, "model record layout");

// ---------------------------------------------------------------- firmware symbol names
#define FWSYM_ApplTimer_OptimizeList "_Z22ApplTimer_OptimizeListv"
#define FWSYM_PvrTimeToLinux "PvrTimeToLinux"
#define FWSYM_Appl_TimeToLocal "_Z16Appl_TimeToLocalj"
#define FWSYM_Appl_ConvertToValidUTF8Str "_Z26Appl_ConvertToValidUTF8StrPhi"
#define FWSYM_PutDevEvt "PutDevEvt"
#define FWSYM_applEepromAddr "_applEepromAddr"
#define FWSYM_autoDec "_autoDec"
#define FWSYM_timeInfo "_timeInfo"
#define FWSYM_osdInfo "_osdInfo"
#define FWSYM_tapTask "_tapTask"
#define FWSYM_curTapTask "_curTapTask"
#define FWSYM_hddRecordFile "_hddRecordFile"

// ---------------------------------------------------------------- symbol look-up
// Address of a symbol of the running program's global namespace; null when it
// is missing, when name is null or when the look-up reports an error.
void *TryResolve(const char *name);

// ---------------------------------------------------------------- function accessors
// Each resolves its firmware function once (a miss is retried on the next call)
// and returns its address, or null when the firmware does not export it.
void *FIS_fwApplTimer_OptimizeList(void);
void *FIS_fwTimeToLinux(void);
void *FIS_fwAppl_TimeToLocal(void);
void *FIS_fwAppl_ConvertToValidUTF8Str(void);
void *FIS_fwPutDevEvt(void);

// ---------------------------------------------------------------- function wrappers
// The firmware exports its functions under the C++ names of
// "void ApplTimer_OptimizeList()" and "Appl_TimeToLocal(unsigned)" and the C name
// "PvrTimeToLinux"; each wrapper takes the other linkage so that the plug-in's
// own function can never stand in for the firmware's in a look-up or a link.

// Lets the firmware update its timer list; does nothing without the firmware's.
extern "C" void ApplTimer_OptimizeList(void);
// The firmware's UTC-to-local conversion of a TF time; 0 without it.
extern "C" dword Appl_TimeToLocal(dword utc);
// The firmware's TF-time to Unix-time conversion; 0xFE00 without it.
dword PvrTimeToLinux(dword tfTime);
// Posts a device event (code, parameter); the firmware's result, 0 without it.
dword PutDevEvent(word event, dword parameter);

// ---------------------------------------------------------------- data accessors
// The pointer the firmware keeps in its variable, read anew on every call (the
// variable's address is cached); null when the symbol is missing.
void *FIS_vEEPROM(void);             // settings memory: timer padding in bytes 33, 34
void *FIS_vFlashBlockAutoDec(void);  // auto-decrypt schedule block
void *FIS_vFlashBlockTimeInfo(void); // time settings block
// The firmware variable's own address; null when the symbol is missing.
void *FIS_vOsdMap(void);             // table of on-screen regions
void *FIS_vTAPTable(void);           // table of running applications
void *FIS_vCurTapTask(void);         // first word: index of the running application
void *FIS_vhddRecordFile(void);      // table of the files being recorded

// ---------------------------------------------------------------- model identification
// The model id: low 16 bits of TAP_GetSystemId().
word GetSysID(void);
// Loads "FirmwareTMS.dat" (from /mnt/hd/ProgramFiles/Settings, else
// /mnt/hd/ProgramFiles) once and keeps it. 1 when the image is valid (magic and
// zero word); then sets each non-null output: the header, the first model record
// and the byte after the last complete record. The kept header's record count
// never claims more records than the file holds. 0 (outputs untouched) when the
// file is missing, short or invalid; an invalid image is freed and forgotten.
int LoadFirmwareDat(const byte **header, const byte **records, const byte **after);
// Takes image (size bytes from TAP_MemAlloc, a model list's content) as the
// kept list: 1 when it is valid, its record count then cut to the records it
// holds and each model name terminated; 0 when not, the image freed. A list
// kept before is replaced but not freed (UnloadFirmwareDat first frees it).
int LoadFirmwareDatImage(byte *image, dword size);
// Frees the kept list and the system type learnt from it; the next
// LoadFirmwareDat reads the file again. Only while nothing else reads the list.
void UnloadFirmwareDat(void);
// The system type of the model GetSysID() names; cached once known, ST_UNKNOWN
// (not cached) without model list or matching record.
SYSTEM_TYPE GetSystemType(void);
// Model name of the first record with that system id; "???" when there is none.
const char *GetToppyString(word systemId);
// Posts the device event with parameter 0 (0xEF00 switches the receiver off);
// the firmware's result, 0 when it cannot be posted.
dword Shutdown(word event);
