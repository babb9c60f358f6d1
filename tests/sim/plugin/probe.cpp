// A minimal plug-in for the simulated receiver's own tests. It reads what to do
// from "/mnt/hd/ProgramFiles/Settings/Probe/control.txt" (one "word value" per
// line) and records what it sees in "/mnt/hd/tmp/probe.log", one line per
// event: "tick event param1 param2 depth". Everything it touches on the PC goes
// through the box-path mapping, as the real plug-in's files do.
//
// Control words:
//   main 0|1          TAP_Main's result (default 1)
//   exit-after N      TAP_Exit at the N-th idle event
//   exit-key CODE     TAP_Exit when this key arrives
//   consume CODE      return 0 for this key (other keys are passed on)
//   nest-key CODE     on this key, run TAP_SystemProc twice (nested events)
//   probe 1           at start: write files, the console, /bin/find, run find
//   draw 1            at start: a 40 x 30 region at (100, 60), filled with
//                     0xFF2040C0, a 10 x 10 box of 0xFFE0E000 at (5, 5), synced
//   timer 1           at exit: delete the first timer, add one on 2031-05-06 04:30
//   autodec 1         at exit: write an auto-decrypt plan into the firmware block
//   shutdown 1        at exit: post the switch-off device event 0xEF00
//   shm 1             at start: log "startedbytap 0|1", whether the starter's
//                     shared memory segment (key 0x15228, 12 bytes) exists
//   misuse 1          at start: fill a region that does not exist
//   hang-after N      at the N-th idle event: never return (a stuck plug-in)
//   worker N          at start: a thread that waits TAP_Delay(10) N times and
//                     logs "worker BEFORE AFTER" each time; the first idle event
//                     after it has finished calls TAP_Exit
#include <dlfcn.h>
#include <pthread.h>
#include <stdarg.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "platform/boxpath.h"
#include "platform/tap.h"

namespace {

int mainResult = 1;
long exitAfter = -1, hangAfter = -1;
dword exitKey = 0, consumeKey = 0, nestKey = 0;
int probe = 0, draw = 0, misuse = 0, shm = 0, timer = 0, autodec = 0, shutdown = 0;
long workerRounds = 0;
std::atomic<bool> workerDone{false};
long idles = 0;
int depth = 0;
bool exited = false;

constexpr dword TAPCOM_MAGIC = 0x14011965;
constexpr dword PROBE_TAP_ID = 0x81A70001;

void Log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char *fmt, ...) {
  char path[512];
  FILE *f = fopen(BoxPath("/mnt/hd/tmp/probe.log", path, sizeof path), "a");
  if (!f) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(f, fmt, ap);
  va_end(ap);
  fputc('\n', f);
  fclose(f);
}

void ReadControl() {
  char path[512];
  FILE *f = fopen(BoxPath("/mnt/hd/ProgramFiles/Settings/Probe/control.txt", path, sizeof path), "r");
  if (!f) return;
  char word[64];
  char value[64];
  while (fscanf(f, "%63s %63s", word, value) == 2) {
    dword v = (dword)strtoul(value, nullptr, 0);
    if (!strcmp(word, "main")) mainResult = (int)v;
    if (!strcmp(word, "exit-after")) exitAfter = (long)v;
    if (!strcmp(word, "hang-after")) hangAfter = (long)v;
    if (!strcmp(word, "misuse")) misuse = (int)v;
    if (!strcmp(word, "shm")) shm = (int)v;
    if (!strcmp(word, "exit-key")) exitKey = v;
    if (!strcmp(word, "consume")) consumeKey = v;
    if (!strcmp(word, "nest-key")) nestKey = v;
    if (!strcmp(word, "probe")) probe = (int)v;
    if (!strcmp(word, "draw")) draw = (int)v;
    if (!strcmp(word, "timer")) timer = (int)v;
    if (!strcmp(word, "autodec")) autodec = (int)v;
    if (!strcmp(word, "shutdown")) shutdown = (int)v;
    if (!strcmp(word, "worker")) workerRounds = (long)v;
  }
  fclose(f);
}

// Touches every kind of box path the real plug-in uses.
void Probe() {
  char a[512], b[512], q[1024], cmd[2048];
  // The TAP disk calls.
  TAP_Hdd_ChangeDir("/ProgramFiles/Settings");
  TAP_Hdd_Create("Probe", ATTR_FOLDER);
  TAP_Hdd_ChangeDir("Probe");
  TAP_Hdd_Create("tapfile.txt", ATTR_NORMAL);
  if (TYPE_File *f = TAP_Hdd_Fopen("tapfile.txt")) {
    TAP_Hdd_Fwrite("written by TAP_Hdd_Fwrite\n", 26, 1, f);
    TAP_Hdd_Fclose(f);
  }
  TAP_Hdd_ChangeDir("/");
  // The system library.
  if (FILE *f = fopen(BoxPath("/mnt/hd/tmp/libc.txt", a, sizeof a), "w")) {
    fputs("written by fopen\n", f);
    fclose(f);
  }
  // A relative path, which no box path mapping sees.
  if (FILE *f = fopen("relative.txt", "w")) {
    fputs("relative\n", f);
    fclose(f);
  }
  // The console, as the network echo opens it.
  if (FILE *f = fopen(BoxPath("/dev/pts/0", a, sizeof a), "r+")) {
    fwrite("probe console line", 1, 19, f);  // with its NUL
    fclose(f);
  }
  // The uptime and the find link, then a shell command through PATH.
  if (FILE *f = fopen(BoxPath("/proc/uptime", a, sizeof a), "r")) {
    double up = 0;
    if (fscanf(f, "%lf", &up) == 1) Log("uptime %.2f", up);
    fclose(f);
  }
  symlink(BoxPath("/mnt/hd/ProgramFiles/busybox", a, sizeof a), BoxPath("/bin/find", b, sizeof b));
  snprintf(cmd, sizeof cmd, "find --help > %s 2>&1", BoxPathQuoted("/mnt/hd/tmp/find.txt", q, sizeof q));
  int rc = system(cmd);
  Log("find %d", rc);
  word mjd;
  byte h, m, s;
  TAP_GetTime(&mjd, &h, &m, &s);
  dword st, sub;
  TAP_GetState(&st, &sub);
  Log("time %u %u:%02u sysid %u version 0x%X language %d state %u/%u", mjd, h, m, TAP_GetSystemId(),
      TAP_GetVersion(), TAP_GetSystemVar(SYSVAR_OsdLan), st, sub);
  // Playback names its file through the handle's path record.
  TYPE_PlayInfo pi;
  if (TAP_Hdd_GetPlayInfo(&pi)) {
    const char *path = "-";
    if (void *file = PtrFromWord(GetWordAt(pi.bytes, PLAYINFO_FILE))) {
      void *rec = PtrFromWord(GetWordAt(file, TYPEFILE_PATHRECORD_OFFSET));
      if (rec) path = (const char *)PtrFromWord(GetWordAt(rec, PATHRECORD_PATH_OFFSET));
    }
    Log("play %u %u %s", pi.bytes[PLAYINFO_MODE], GetWordAt(pi.bytes, PLAYINFO_ACTIVE), path);
  }
  // The firmware's time settings block: offset from UTC and DST state.
  void **timeInfo = (void **)dlsym(RTLD_DEFAULT, "_timeInfo");
  if (timeInfo && *timeInfo) {
    const byte *t = (const byte *)*timeInfo;
    Log("timeinfo %d %d", (int16_t)(t[0] | t[1] << 8), t[6] & 3);
  }
  // Timer padding in the settings memory.
  void **eeprom = (void **)dlsym(RTLD_DEFAULT, "_applEepromAddr");
  if (eeprom && *eeprom) Log("padding %d %d", ((byte *)*eeprom)[33] & 0x1F, ((byte *)*eeprom)[34] & 0x1F);
  for (byte slot = 0; slot < 2; slot++) {
    TYPE_RecInfo ri;
    if (TAP_Hdd_GetRecInfo(slot, &ri))
      Log("rec%u %u 0x%X 0x%X", slot, ri.bytes[RECINFO_TYPE], GetWordAt(ri.bytes, RECINFO_START),
          GetWordAt(ri.bytes, RECINFO_END));
  }
}

void *Worker(void *) {
  for (long i = 0; i < workerRounds; i++) {
    dword before = TAP_GetTick();
    TAP_Delay(10);
    Log("worker %u %u", before, TAP_GetTick());
  }
  workerDone = true;
  return nullptr;
}

void Draw() {
  int r = TAP_Osd_Create(100, 60, 40, 30, 0, 0);
  if (r < 0) return;
  TAP_Osd_FillBox((word)r, 0, 0, 40, 30, 0xFF2040C0);
  TAP_Osd_FillBox((word)r, 5, 5, 10, 10, 0xFFE0E000);
  TAP_Osd_Sync();
}

void LeaveInFirmware() {
  if (timer) {
    TAP_Timer_Delete(0);
    TYPE_TimerInfo t;
    memset(&t, 0, sizeof t);
    dword start = (dword)TAP_MakeMjd(2031, 5, 6) << 16 | 4 << 8 | 30;
    PutWordAt(t.bytes, TIMER_START, start);
    t.bytes[TIMER_DURATION] = 95;
    t.bytes[TIMER_ISREC] = 1;
    strcpy((char *)t.bytes + TIMER_FILENAME, "Caskwarden");
    Log("timer_add %d", TAP_Timer_Add(&t));
  }
  if (autodec) {
    void **var = (void **)dlsym(RTLD_DEFAULT, "_autoDec");
    if (var && *var) {
      byte *blk = (byte *)*var;
      PutWordAt(blk, 0, (dword)TAP_MakeMjd(2031, 5, 7) << 16 | 2 << 8 | 5);
      PutWordAt(blk, 4, (dword)TAP_MakeMjd(2031, 5, 7) << 16 | 4 << 8 | 5);
      PutWordAt(blk, 8, 120 | 1u << 23 | 1u << 24 | 2u << 25);
      strcpy((char *)blk + 16, "/mnt/hd/DataFiles/AutoDescramble/A.rec");
      strcpy((char *)blk + 16 + 128, "/mnt/hd/DataFiles/AutoDescramble/B.rec");
    }
  }
  if (shutdown) {
    typedef int (*PutDevEvt)(word, dword);
    if (PutDevEvt put = (PutDevEvt)dlsym(RTLD_DEFAULT, "PutDevEvt")) put(0xEF00, 0);
  }
}

void Exit() {
  if (exited) return;
  exited = true;
  LeaveInFirmware();
  Log("exit %u", TAP_GetTick());
  TAP_Exit();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) extern const dword TAP_ID = PROBE_TAP_ID;

__attribute__((visibility("default"))) int TAP_Main(void);
__attribute__((visibility("default"))) dword TAP_EventHandler(word event, dword param1, dword param2);

__attribute__((visibility("default"))) int __TAP_Init_(void *record) {
  void **words = (void **)record;
  words[0] = (void *)&TAP_Main;
  words[1] = (void *)&TAP_EventHandler;
  return 0;
}

int TAP_Main(void) {
  ReadControl();
  Log("main %d", mainResult);
  if (probe) Probe();
  if (draw) Draw();
  if (misuse) TAP_Osd_FillBox(999, 0, 0, 1, 1, 0);
  if (shm) Log("startedbytap %d", shmget(0x15228, 12, 0) != -1 ? 1 : 0);
  if (workerRounds > 0) {
    pthread_t t;
    if (pthread_create(&t, nullptr, Worker, nullptr) == 0) pthread_detach(t);
  }
  return mainResult;
}

dword TAP_EventHandler(word event, dword param1, dword param2) {
  depth++;
  Log("%u %u 0x%X %u %d", TAP_GetTick(), event, param1, param2, depth);
  dword result = param1;
  switch (event) {
    case EVT_IDLE:
      idles++;
      if (exitAfter >= 0 && idles >= exitAfter) Exit();
      while (hangAfter >= 0 && idles >= hangAfter) usleep(1000);
      if (workerRounds > 0 && workerDone) Exit();
      break;
    case EVT_KEY:
      if (param1 == nestKey && depth == 1) {
        TAP_SystemProc();
        TAP_SystemProc();
      }
      if (param1 == consumeKey) result = 0;
      if (param1 == exitKey) Exit();
      break;
    case EVT_STOP:
      if (param1 < 2) Exit();
      break;
    case EVT_TAPCOM: {
      dword *rec = (dword *)PtrFromWord(param1);
      if (rec && rec[0] == TAPCOM_MAGIC && rec[4] == PROBE_TAP_ID) {
        Log("tapcom version %u from 0x%X service %u", rec[1], rec[3], rec[6]);
        if (rec[6] == 0) {
          rec[9] = 0;
          rec[5] = 4;
          Exit();
        } else {
          rec[5] = 3;
        }
        rec[2] = TAP_GetTick();
      }
      break;
    }
  }
  depth--;
  return result;
}

}  // extern "C"
