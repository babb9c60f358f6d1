// Memory, text and state calls of the simulated firmware, and nested event
// delivery through TAP_SystemProc.
#include <errno.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/host.h"
#include "tests/support/boxhost.h"

#if defined(__SANITIZE_ADDRESS__)
#define API_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define API_TEST_ASAN 1
#endif
#endif
#ifdef API_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

class ApiTest : public BoxHostTest {};

TEST_F(ApiTest, MaskedBigEndianReadsAtOddOffsets) {
  const byte data[] = {0x00, 0xFF, 0xFF, 0x12, 0x34, 0xE1, 0x00};
  struct Case {
    size_t at;
    word w16, w13, w12;
  };
  static const Case kCases[] = {
      {1, 0xFFFF, 0x1FFF, 0x0FFF},
      {3, 0x1234, 0x1234, 0x0234},
      {5, 0xE100, 0x0100, 0x0100},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(TAP_Get16bit(data + c.at), c.w16);
    EXPECT_EQ(TAP_Get13bit(data + c.at), c.w13);
    EXPECT_EQ(TAP_Get12bit(data + c.at), c.w12);
  }
}

TEST_F(ApiTest, HeapBlocksAreLowAndAccounted) {
  long before = SimLiveHeapBlocks();
  byte *p = (byte *)TAP_MemAlloc(19392);
  ASSERT_NE(p, nullptr);
  EXPECT_LT((uintptr_t)p + 19392, 0x100000000ull);
  TAP_MemSet(p, 0xAB, 19392);
  EXPECT_EQ(p[19391], 0xAB);
  TAP_MemCpy(p + 1, p, 4);
  EXPECT_EQ(TAP_MemCmp(p, p + 1, 4), 0);
  EXPECT_EQ(SimLiveHeapBlocks(), before + 1);
  EXPECT_EQ(TAP_MemFree(p), 1);
  EXPECT_EQ(SimLiveHeapBlocks(), before);
  unsigned guest = SimGuestErrorCount();
  int local;
  EXPECT_EQ(TAP_MemFree(&local), 0);  // not from the TAP heap: reported, not freed
  EXPECT_EQ(SimGuestErrorCount(), guest + 1);
  ASSERT_EQ(SimSetFault("memalloc:1"), 1);
  EXPECT_EQ(TAP_MemAlloc(16), nullptr);
}

// True while the byte at p is mapped: the kernel (or an emulator of the
// receiver's CPU, which tracks the guest's own pages) refuses to read from an
// unmapped address. The raw call keeps AddressSanitizer's check of write()
// out of it, since a kept block is poisoned on purpose.
bool Mapped(const void *p) {
  int fds[2];
  if (pipe(fds) != 0) return true;
  long n = syscall(SYS_write, fds[1], p, 1);
  const int err = errno;
  close(fds[0]);
  close(fds[1]);
  return n == 1 || err != EFAULT;
}

TEST_F(ApiTest, FreedHeapBlocksAreUnmappedOrKeptPoisonedForReuse) {
  const dword kSize = 5008;  // a multiple of 16, as blocks are placed
#ifdef API_TEST_ASAN
  ASSERT_EQ(SimSetHeapReuse(true), 1);
  byte *p = (byte *)TAP_MemAlloc(kSize);
  ASSERT_NE(p, nullptr);
  TAP_MemSet(p, 0xAB, kSize);
  EXPECT_EQ(TAP_MemFree(p), 1);
  EXPECT_TRUE(Mapped(p));
  EXPECT_TRUE(__asan_address_is_poisoned(p));
  EXPECT_TRUE(__asan_address_is_poisoned(p + kSize - 1));
  // The kept pages come back for a block of the same pages, zeroed and usable.
  byte *q = (byte *)TAP_MemAlloc(kSize - 16);
  ASSERT_EQ(q, p + 16);
  EXPECT_EQ(__asan_region_is_poisoned(q, kSize - 16), nullptr);
  EXPECT_TRUE(__asan_address_is_poisoned(q - 1)) << "bytes before the block stay poisoned";
  EXPECT_EQ(std::vector<byte>(q, q + kSize - 16), std::vector<byte>(kSize - 16, 0));
  EXPECT_EQ(TAP_MemFree(q), 1);
  // Off again: the kept pages and every block freed from now on are unmapped.
  ASSERT_EQ(SimSetHeapReuse(false), 1);
  EXPECT_FALSE(Mapped(q));
#else
  EXPECT_EQ(SimSetHeapReuse(true), 0) << "without AddressSanitizer a freed block must fault";
#endif
  byte *r = (byte *)TAP_MemAlloc(kSize);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(Mapped(r));
  EXPECT_EQ(TAP_MemFree(r), 1);
  EXPECT_FALSE(Mapped(r));
  SimSetHeapReuse(false);
}

TEST_F(ApiTest, PrintAndSPrint) {
  char buf[64];
  EXPECT_EQ(TAP_SPrint(buf, "SysID=%d(%s), Firmware=0x%4.4x", 22010, "?", 0x1225), 31);
  EXPECT_STREQ(buf, "SysID=22010(?), Firmware=0x1225");
  SimCapturePrint(true);
  TAP_Print("a %s\n", "line");
  TAP_Print("%d", 2);
  EXPECT_EQ(SimTakePrinted(), "a line\n2");
  EXPECT_EQ(SimTakePrinted(), "");
}

TEST_F(ApiTest, StateAndIdentity) {
  dword st = 9, sub = 9;
  TAP_GetState(&st, &sub);
  EXPECT_EQ(st, (dword)STATE_Normal);
  EXPECT_EQ(sub, (dword)SUBSTATE_Normal);
  SimSetState(STATE_Menu, 3);
  TAP_GetState(&st, &sub);
  EXPECT_EQ(st, (dword)STATE_Menu);
  EXPECT_EQ(sub, 3u);
  SimSetSystemId(0x12345678);
  SimSetFirmwareVersion(0x1288);
  SimSetOsdLanguage(4);
  EXPECT_EQ(TAP_GetSystemId(), 0x12345678u);
  EXPECT_EQ(TAP_GetVersion(), 0x1288u);
  EXPECT_EQ(TAP_GetSystemVar(SYSVAR_OsdLan), 4);
  SimResetHost();
  TAP_GetState(&st, &sub);
  EXPECT_EQ(st, (dword)STATE_Normal);
}

// A handler that calls TAP_SystemProc on its first key, as a long step does.
std::vector<std::pair<word, int>> seen;
dword NestingHandler(word event, dword p1, dword) {
  seen.push_back({event, SimEventDepth()});
  if (event == EVT_KEY && p1 == RKEY_1) {
    SimPostEvent(EVT_KEY, RKEY_2, 0);
    TAP_SystemProc();
  }
  if (event == EVT_KEY && p1 == RKEY_3) TAP_Exit();
  return event == EVT_KEY ? 0 : p1;
}

TEST_F(ApiTest, SystemProcDeliversOneNestedRound) {
  seen.clear();
  SimSetEventHandler(NestingHandler);
  SimPostEvent(EVT_KEY, RKEY_1, 0);
  SimPostEvent(EVT_KEY, RKEY_3, 0);
  dword t0 = TAP_GetTick();
  // The first key's TAP_SystemProc delivers what was pending then (the exit
  // key, then its own key 2); key 2 waits: events posted during the round do not
  // nest further.
  EXPECT_EQ(SimDeliverPending(), 1);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair((word)EVT_KEY, 1));
  EXPECT_EQ(seen[1], std::make_pair((word)EVT_KEY, 2));
  EXPECT_EQ(seen[2], std::make_pair((word)EVT_KEY, 2));
  EXPECT_TRUE(SimExitCalled());
  EXPECT_EQ(SimMaxEventDepth(), 2);
  EXPECT_GT(TAP_GetTick(), t0);  // a round takes time
  EXPECT_EQ(SimPendingEvents(), 0u);
  // With nothing pending, a round is an idle event.
  seen.clear();
  TAP_SystemProc();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, (word)EVT_IDLE);
}

TEST_F(ApiTest, RecordingSlotsAndPlayback) {
  TYPE_RecInfo ri;
  ASSERT_EQ(TAP_Hdd_GetRecInfo(0, &ri), 1);
  EXPECT_EQ(ri.bytes[RECINFO_TYPE], 0);
  SimSetRecording(1, "/mnt/hd/DataFiles/Now.rec", 0xE0001200, 0xE0001300);
  ASSERT_EQ(TAP_Hdd_GetRecInfo(1, &ri), 1);
  EXPECT_EQ(ri.bytes[RECINFO_TYPE], 1);
  EXPECT_EQ(GetWordAt(ri.bytes, RECINFO_START), 0xE0001200u);
  EXPECT_EQ(GetWordAt(ri.bytes, RECINFO_END), 0xE0001300u);
  EXPECT_EQ(TAP_Hdd_GetRecInfo(SIM_REC_SLOTS, &ri), 0);

  TYPE_PlayInfo pi;
  ASSERT_EQ(TAP_Hdd_GetPlayInfo(&pi), 1);
  EXPECT_EQ(pi.bytes[PLAYINFO_MODE], 0);
  EXPECT_EQ(GetWordAt(pi.bytes, PLAYINFO_FILE), 0u);
  SimSetPlaying("/mnt/hd/DataFiles/Film.rec", 2);
  ASSERT_EQ(TAP_Hdd_GetPlayInfo(&pi), 1);
  EXPECT_EQ(pi.bytes[PLAYINFO_MODE], 2);
  EXPECT_NE(GetWordAt(pi.bytes, PLAYINFO_ACTIVE), 0u);
  void *file = PtrFromWord(GetWordAt(pi.bytes, PLAYINFO_FILE));
  ASSERT_NE(file, nullptr);
  void *rec = PtrFromWord(GetWordAt(file, TYPEFILE_PATHRECORD_OFFSET));
  ASSERT_NE(rec, nullptr);
  EXPECT_STREQ((const char *)PtrFromWord(GetWordAt(rec, PATHRECORD_PATH_OFFSET)),
               "/mnt/hd/DataFiles/Film.rec.inf");
}

TEST_F(ApiTest, TimersAddGetDeleteAndRefuseOverlaps) {
  auto make = [](dword start, word minutes, const char *name) {
    TYPE_TimerInfo t;
    memset(&t, 0, sizeof t);
    t.bytes[TIMER_ISREC] = 1;
    t.bytes[TIMER_DURATION] = (byte)minutes;
    t.bytes[TIMER_DURATION + 1] = (byte)(minutes >> 8);
    PutWordAt(t.bytes, TIMER_START, start);
    strcpy((char *)t.bytes + TIMER_FILENAME, name);
    return t;
  };
  dword day = (dword)TAP_MakeMjd(2026, 12, 22) << 16;
  TYPE_TimerInfo a = make(day | 2 << 8, 60, "Caskwarden");
  TYPE_TimerInfo b = make(day | 2 << 8 | 30, 10, "Overlap");
  TYPE_TimerInfo c = make(day | 3 << 8, 10, "Adjacent");
  EXPECT_EQ(TAP_Timer_Add(&a), 0);
  EXPECT_EQ(TAP_Timer_Add(&b), SIM_TIMER_ERR_OVERLAP);
  EXPECT_EQ(TAP_Timer_Add(&c), 0);
  TYPE_TimerInfo none = make(0, 10, "x");
  EXPECT_EQ(TAP_Timer_Add(&none), SIM_TIMER_ERR_INVALID);
  EXPECT_EQ(TAP_Timer_GetTotalNum(), 2);
  TYPE_TimerInfo got;
  ASSERT_EQ(TAP_Timer_GetInfo(1, &got), 1);
  EXPECT_STREQ((const char *)got.bytes + TIMER_FILENAME, "Adjacent");
  EXPECT_EQ(TAP_Timer_GetInfo(2, &got), 0);
  EXPECT_EQ(TAP_Timer_Delete(0), 1);
  EXPECT_EQ(TAP_Timer_Delete(5), 0);
  ASSERT_EQ(SimTimers().size(), 1u);
  EXPECT_STREQ((const char *)SimTimers()[0].bytes + TIMER_FILENAME, "Adjacent");
}

}  // namespace
