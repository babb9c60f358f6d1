// Our own declarations of the receiver's TAP API: the calls, records, event and
// key codes the plug-in uses. On the box the firmware's libtap.so provides these
// symbols; on a PC the simulated receiver (sim/) does. Records keep the byte
// offsets the firmware uses; all multi-byte fields are in the CPU's byte order.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

typedef uint8_t byte;
typedef uint16_t word;
typedef uint32_t dword;

// ---------------------------------------------------------------- events
enum : word {
  EVT_IDLE = 0x0000,    // one state-machine step
  EVT_KEY = 0x0100,     // param1 = key code; returning 0 consumes it
  EVT_STOP = 0x0900,    // param1 0 or 1 asks the application to terminate
  EVT_TAPCOM = 0x0FFF,  // param1 = address of an inter-application message record
};

// ---------------------------------------------------------------- keys
enum : dword {
  RKEY_1 = 0x10001,
  RKEY_2 = 0x10002,
  RKEY_3 = 0x10003,
  RKEY_4 = 0x10004,
  RKEY_PageUp = 0x1000F,
  RKEY_Up = 0x10012,
  RKEY_PageDown = 0x10015,
  RKEY_Exit = 0x10017,
  RKEY_Info = 0x1001C,  // opens the quick menu below the progress window
  RKEY_Down = 0x1001D,
  RKEY_Ok = 0x1001E,
  RKEY_Rewind = 0x10045,
  RKEY_Forward = 0x10046,
  RKEY_Prev = 0x10047,
  RKEY_Next = 0x10048,
  RKEY_FLAG_MASK = 0x03000000,  // keys with one of these bits are never consumed
};

// ---------------------------------------------------------------- states
enum : dword {
  STATE_Normal = 0,       // main state of normal viewing
  SUBSTATE_Normal = 31,   // sub-state of normal viewing
  STATE_Menu = 2,         // a firmware menu is shown
};

// ---------------------------------------------------------------- disk
enum : byte {
  ATTR_NORMAL = 0xD0,  // plain file
  ATTR_FOLDER = 0xE0,  // folder
};

enum : int {
  SEEK_SET_TAP = 0,
  SEEK_CUR_TAP = 1,
  SEEK_END_TAP = 2,
};

// A firmware file handle. Its layout is the firmware's; the plug-in only follows
// the 32-bit word at TYPEFILE_PATHRECORD_OFFSET to a record whose 32-bit word at
// PATHRECORD_PATH_OFFSET points to the file's absolute path text.
typedef struct TYPE_File TYPE_File;
constexpr size_t TYPEFILE_PATHRECORD_OFFSET = 144;
constexpr size_t PATHRECORD_PATH_OFFSET = 8;

// Directory entry as handed out by TAP_Hdd_FindFirst / TAP_Hdd_FindNext.
//   OFFSET SIZE CONTENT
//   0      128  name, NUL-terminated
//   128    1    attribute (ATTR_NORMAL, ATTR_FOLDER)
//   129    3    reserved
//   132    4    modification time (TF time, local)
//   136    8    size in bytes
struct TYPE_FolderEntry {
  char name[128];
  byte attr;
  byte reserved[3];
  dword mtime;
  uint64_t size;
};
static_assert(offsetof(TYPE_FolderEntry, attr) == 128, "FolderEntry.attr");
static_assert(offsetof(TYPE_FolderEntry, mtime) == 132, "FolderEntry.mtime");
static_assert(offsetof(TYPE_FolderEntry, size) == 136, "FolderEntry.size");
static_assert(sizeof(TYPE_FolderEntry) == 144, "FolderEntry size");

// ---------------------------------------------------------------- recording / playback
// Recording slot information (TAP_Hdd_GetRecInfo).
//   OFFSET SIZE CONTENT
//   0      1    record type: 0 none, 1 and 3 a running recording
//   1      7    reserved
//   8      4    start (TF time)
//   12     4    end (TF time)
//   16     112  reserved
constexpr size_t RECINFO_TYPE = 0;
constexpr size_t RECINFO_START = 8;
constexpr size_t RECINFO_END = 12;
constexpr size_t RECINFO_SIZE = 128;
struct TYPE_RecInfo {
  byte bytes[RECINFO_SIZE];
};
static_assert(RECINFO_END + 4 <= RECINFO_SIZE, "RecInfo layout");
static_assert(sizeof(TYPE_RecInfo) == RECINFO_SIZE, "RecInfo size");

// Playback information (TAP_Hdd_GetPlayInfo).
//   OFFSET SIZE CONTENT
//   0      1    play mode: 0 none, 2 playing, 5 playing a recording file
//   1      15   reserved
//   16     4    non-zero while a file is played
//   20     4    32-bit address of the TYPE_File being played (its .inf)
//   24     40   reserved
constexpr size_t PLAYINFO_MODE = 0;
constexpr size_t PLAYINFO_ACTIVE = 16;
constexpr size_t PLAYINFO_FILE = 20;
constexpr size_t PLAYINFO_SIZE = 64;
struct TYPE_PlayInfo {
  byte bytes[PLAYINFO_SIZE];
};
static_assert(PLAYINFO_FILE + 4 <= PLAYINFO_SIZE, "PlayInfo layout");
static_assert(sizeof(TYPE_PlayInfo) == PLAYINFO_SIZE, "PlayInfo size");

// ---------------------------------------------------------------- timers
// Firmware timer record (TAP_Timer_Add, TAP_Timer_GetInfo).
//   OFFSET SIZE CONTENT
//   0      1    tuner (0)
//   1      1    recording type (0)
//   2      1    reserved (0)
//   3      1    reserved
//   4      2    service number (0)
//   6      1    repeat mode (0 = once)
//   7      1    record the timer (1)
//   8      2    duration in minutes
//   10     2    reserved
//   12     4    start (TF time)
//   16     128  file name, NUL-terminated
constexpr size_t TIMER_TUNER = 0;
constexpr size_t TIMER_RECTYPE = 1;
constexpr size_t TIMER_RESERVED2 = 2;
constexpr size_t TIMER_SERVICE = 4;
constexpr size_t TIMER_REPEAT = 6;
constexpr size_t TIMER_ISREC = 7;
constexpr size_t TIMER_DURATION = 8;
constexpr size_t TIMER_START = 12;
constexpr size_t TIMER_FILENAME = 16;
constexpr size_t TIMER_FILENAME_SIZE = 128;
constexpr size_t TIMER_SIZE = 144;
struct TYPE_TimerInfo {
  byte bytes[TIMER_SIZE];
};
static_assert(TIMER_FILENAME + TIMER_FILENAME_SIZE == TIMER_SIZE, "TimerInfo layout");
static_assert(sizeof(TYPE_TimerInfo) == TIMER_SIZE, "TimerInfo size");

// ---------------------------------------------------------------- OSD
constexpr int OSD_SCREEN_W = 720;
constexpr int OSD_SCREEN_H = 576;
constexpr dword OSD_FLAG_MEMRGN = 0x8000;  // off-screen region, never shown
constexpr int OSD_FIRST_REGION = 128;      // the firmware's own planes use the numbers below

// Graphic resource record (TAP_Osd_PutGd). The plug-in's own data, so the
// pointer is a native one: 16 bytes on the box, 24 on a 64-bit PC.
//   OFFSET SIZE CONTENT            (box)
//   0      1    version (1)
//   1      1    reserved (0)
//   2      1    pixel format (1: 32-bit ARGB)
//   3      1    compression method (GD_COMPRESS_RLE32, platform/gdformat.h)
//   4      4    pointer to the compressed pixel data
//   8      4    unpacked size (width * height * 4)
//   12     2    width
//   14     2    height
struct TYPE_GrData {
  byte version;
  byte reserved;
  byte format;
  byte compressMethod;
  const byte *data;
  dword size;
  word width;
  word height;
};
static_assert(sizeof(TYPE_GrData) == (sizeof(void *) == 4 ? 16 : 24), "GrData size");

// Platform font selectors of TAP_Osd_PutS / TAP_Osd_GetW.
enum : byte { FNT_Size_1419 = 0, FNT_Size_1622 = 1, FNT_Size_1926 = 2 };
enum : byte { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };

// ---------------------------------------------------------------- 32-bit firmware words
// Firmware records hold addresses as 32-bit words. On the box a pointer is 32
// bits; the simulator places every such record in the low 4 GiB of its address
// space, so the same conversion works there.
inline void *PtrFromWord(dword w) { return (void *)(uintptr_t)w; }
inline dword WordFromPtr(const void *p) { return (dword)(uintptr_t)p; }
inline dword GetWordAt(const void *base, size_t offset) {
  dword w;
  memcpy(&w, (const byte *)base + offset, sizeof w);
  return w;
}
inline void PutWordAt(void *base, size_t offset, dword w) {
  memcpy((byte *)base + offset, &w, sizeof w);
}

extern "C" {

// ---------------------------------------------------------------- entry (exported by the plug-in)
int __TAP_Init_(void *record);  // record word 0 <- TAP_Main, word 1 <- TAP_EventHandler
int TAP_Main(void);
dword TAP_EventHandler(word event, dword param1, dword param2);

// ---------------------------------------------------------------- application control
void TAP_Exit(void);
void TAP_SystemProc(void);
void TAP_Delay(dword ticks);

// ---------------------------------------------------------------- state, clock, system
void TAP_GetState(dword *state, dword *subState);
dword TAP_GetTick(void);  // 1/100 s since power-on
// Local date and time; returns 1.
int TAP_GetTime(word *mjd, byte *hour, byte *min, byte *sec);
// Weekday 0 = Monday.
void TAP_ExtractMjd(word mjd, word *year, byte *month, byte *day, byte *weekDay);
word TAP_MakeMjd(word year, byte month, byte day);
dword TAP_GetSystemId(void);   // low 16 bits: model id
dword TAP_GetVersion(void);    // firmware version
int TAP_GetSystemVar(int varId);  // 1: menu language
enum : int { SYSVAR_OsdLan = 1 };

// ---------------------------------------------------------------- memory and text
void *TAP_MemAlloc(dword size);
int TAP_MemFree(void *addr);
void TAP_MemSet(void *dst, byte value, dword count);
void TAP_MemCpy(void *dst, const void *src, dword count);
int TAP_MemCmp(const void *a, const void *b, dword count);
int TAP_SPrint(char *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int TAP_Print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
word TAP_Get12bit(const byte *p);  // big-endian, low 12 bits
word TAP_Get13bit(const byte *p);  // big-endian, low 13 bits
word TAP_Get16bit(const byte *p);  // big-endian

// ---------------------------------------------------------------- disk (paths below /mnt/hd)
dword TAP_Hdd_ChangeDir(const char *dir);  // 1 on success, 0 on failure
int TAP_Hdd_Exist(const char *name);       // 1 when a file or folder of that name exists
dword TAP_Hdd_Create(const char *name, byte attr);  // 0 on success
int TAP_Hdd_Delete(const char *name);      // 0 on success
TYPE_File *TAP_Hdd_Fopen(const char *name);  // read and write; null when missing
dword TAP_Hdd_Fread(void *buf, dword blockSize, dword blocks, TYPE_File *file);  // blocks read
dword TAP_Hdd_Fwrite(const void *buf, dword blockSize, dword blocks, TYPE_File *file);
dword TAP_Hdd_Fseek(TYPE_File *file, long pos, int where);  // new position
dword TAP_Hdd_Flen(TYPE_File *file);
dword TAP_Hdd_Ftell(TYPE_File *file);
void TAP_Hdd_Fclose(TYPE_File *file);
// Entries of the current folder whose extension matches ext ("*" all, "inf",
// "rec|mpg"); folders always match. Returns the number of matching entries and
// fills the first; 0 when there are none.
dword TAP_Hdd_FindFirst(TYPE_FolderEntry *entry, const char *ext);
// The next entry of the last search; 0 when there is none.
dword TAP_Hdd_FindNext(TYPE_FolderEntry *entry);

// ---------------------------------------------------------------- recording, playback
int TAP_Hdd_GetRecInfo(byte slot, TYPE_RecInfo *info);  // 1 on success
int TAP_Hdd_GetPlayInfo(TYPE_PlayInfo *info);           // 1 on success

// ---------------------------------------------------------------- timers
int TAP_Timer_GetTotalNum(void);
int TAP_Timer_GetInfo(int index, TYPE_TimerInfo *info);  // 1 on success
int TAP_Timer_Add(const TYPE_TimerInfo *info);           // 0 on success, else an error code
int TAP_Timer_Delete(int index);                         // 1 on success

// ---------------------------------------------------------------- OSD
// Region numbers are OSD_FIRST_REGION and up; negative on failure.
int TAP_Osd_Create(dword x, dword y, dword w, dword h, byte plane, dword flags);
int TAP_Osd_Delete(word rgn);
int TAP_Osd_Copy(word srcRgn, word dstRgn, dword srcX, dword srcY, dword w, dword h,
                 dword dstX, dword dstY, bool sprite);
int TAP_Osd_Sync(void);
int TAP_Osd_PutGd(word rgn, int x, int y, const TYPE_GrData *gd, bool sprite);
int TAP_Osd_PutS(word rgn, dword x, dword y, dword maxX, const char *str, dword fgColor,
                 dword bgColor, byte fntType, byte fntSize, byte bDot, byte align);
int TAP_Osd_GetW(const char *str, byte fntType, byte fntSize);
int TAP_Osd_FillBox(word rgn, dword x, dword y, dword w, dword h, dword color);
int TAP_Osd_Draw3dBoxFill(word rgn, dword x, dword y, dword w, dword h, dword c1, dword c2,
                          dword fc);
int TAP_Osd_DrawRectangle(word rgn, dword x, dword y, dword w, dword h, dword t, dword color);
// Saved boxes are 32-bit ARGB pixels in memory from TAP_MemAlloc; the caller frees them.
byte *TAP_Osd_SaveBox(word rgn, dword x, dword y, dword w, dword h);
void TAP_Osd_RestoreBox(word rgn, dword x, dword y, dword w, dword h, const void *data);
int TAP_Osd_SetTransparency(word plane, byte value);
int TAP_Osd_GetPixel(word rgn, dword x, dword y, dword *pixel);
int TAP_Osd_PutPixel(word rgn, dword x, dword y, dword pixel);
int TAP_ExitNormal(void);
int TAP_EnterNormal(void);

}  // extern "C"
