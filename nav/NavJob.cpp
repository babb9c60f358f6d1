// The packet loop that both nav generators share: reads the recording in
// blocks, keeps the progress counters and the PCR clock, applies the rules for
// encrypted video packets, feeds the video PID to the section assembler and
// hands every complete PES packet to the generator's start-code scan.
#include "nav/NavJob.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "app/InfTools.h"
#include "app/Log.h"
#include "app/TSTools.h"
#include "lib/psbuffer/psbuffer.h"
#include "lib/ts/ts.h"
#include "nav/MvtSubs.h"
#include "nav/Mvt_FrameCounter.h"
#include "platform/boxfile.h"
#include "platform/boxpath.h"

constexpr int NAVJOB_BLOCK_UNITS = 10000;                  // units per read
constexpr int NAVJOB_BUFFER = NAVJOB_BLOCK_UNITS * TS_M2TS_SIZE;  // 1920000 bytes
constexpr int32_t NAVJOB_PES_SLOT = 0x100000;              // assembler slot size
constexpr dword NAVJOB_MAX_NOPCR_CRYPTED = 1000;           // crypted packets before any PCR
constexpr dword NAVJOB_MAX_CRYPT_BLOCKS = 31;              // the 31st block stops the job
constexpr size_t NAVJOB_NAV_STDIO = 64 * 1024;             // output buffer of the temp nav

static char DebugStringThread[512];
static FILE *fNavOut = nullptr;  // the temporary nav while a job runs
static int NavWriteFailed = 0;   // a record could not be written

void NavLogPath(const char *fmt, const char *path) {
  // A path too long for the line is logged cut.
  if (snprintf(DebugStringThread, sizeof DebugStringThread, fmt, path) < 0)
    DebugStringThread[0] = '\0';
  WriteLog(DebugStringThread);
}

void NavSetOutput(FILE *Out) {
  fNavOut = Out;
  NavWriteFailed = 0;
}

void NavWriteRecord(const byte *Record, int Size) {
  if (!fNavOut) return;
  if (BoxFwrite(Record, 1, (size_t)Size, fNavOut) != (size_t)Size) NavWriteFailed = 1;
  ThreadCommMvt.NavRecords++;
}

void NavCopyWindow(const byte *Data, int32_t Length, int32_t at, byte *out, int n) {
  int avail = at >= 0 && at < Length ? (int)(Length - at < n ? Length - at : n) : 0;
  if (avail > 0) memcpy(out, Data + at, (size_t)avail);
  if (avail < n) memset(out + avail, 0, (size_t)(n - avail));
}

void NavTakePesPts(const byte *Data, int32_t Length, int32_t i, dword *CurPTS) {
  byte w[NAV_PES_PTS_WINDOW];
  NavCopyWindow(Data, Length, i, w, NAV_PES_PTS_WINDOW);
  dword pts, dts;
  if (GetPTS(w, &pts, &dts)) *CurPTS = pts;
  if (*CurPTS) {
    if (ThreadCommMvt.FirstPTS == 0) ThreadCommMvt.FirstPTS = *CurPTS;
    ThreadCommMvt.LastPTS = *CurPTS;
  }
}

int32_t NavFindStartCode(const byte *Data, int32_t Length, int32_t i) {
  const int32_t limit = Length - 5;  // a start code must begin below this
  if (i < 0) i = 0;
  // Compressed video holds a 01 byte every few dozen bytes but two zero bytes
  // in a row hardly ever outside start codes. So machine words are read and a
  // stretch is looked at bytewise only when a word of it has a pair of zero
  // bytes; a word of W bytes steps by W - 1, so that a pair across two words
  // lies inside the next one. Two words are tested per step.
  typedef unsigned long Word;  // the register width of the CPU
  constexpr int W = (int)sizeof(Word);
  constexpr Word LOW7 = (Word)~0ul / 0xFF * 0x7F;
  while (i < limit) {
    if (i + 2 * W - 1 <= Length) {
      Word x, y;
      memcpy(&x, Data + i, sizeof x);
      memcpy(&y, Data + i + W - 1, sizeof y);
      const Word zx = ~(((x & LOW7) + LOW7) | x | LOW7);  // top bit of each 00 byte
      const Word zy = ~(((y & LOW7) + LOW7) | y | LOW7);
      if (((zx & (zx >> 8)) | (zy & (zy >> 8))) == 0) {
        i += 2 * (W - 1);
        continue;
      }
    }
    const int32_t end = i + 2 * (W - 1) < limit ? i + 2 * (W - 1) : limit;
    for (; i < end; i++)
      if (Data[i] == 0 && Data[i + 1] == 0 && Data[i + 2] == 1) return i;
  }
  return -1;
}

// Encryption rules for one video packet; 1 when the job must stop.
static int CheckEncryption(const byte *Packet, const NavGenerator *Gen) {
  TYPE_ThreadCommMvt &t = ThreadCommMvt;
  t.EncryptionAbort = 0;
  if (isCryptedPacket(Packet)) {
    if (t.LastPCR == 0) {
      t.CryptPacketsNoPCR++;
      if (t.CryptPacketsNoPCR > NAVJOB_MAX_NOPCR_CRYPTED) {
        WriteLog("  ...detected 1000 encrypted packets without a valid PCR.");
        t.EncryptionAbort = 1;
      }
    } else {
      if (t.CryptBlockStartPCR == 0) t.CryptBlockStartPCR = t.LastPCR;
      if ((int)DeltaPCR(t.CryptBlockStartPCR, t.LastPCR) > t.IgnoreCryptedPacketsms)
        t.EncryptionAbort = 1;
      // Nothing at the very start of a recording counts: receivers often
      // record a few encrypted packets before the descrambler has its key.
      if ((int)DeltaPCR(t.FirstPCR, t.LastPCR) <= t.IgnoreCryptedPacketsStartms)
        t.EncryptionAbort = 0;
    }
  } else if (t.CryptBlockStartPCR != 0) {
    t.IgnoredCryptBlocks++;
    if (t.IgnoredCryptBlocks < NAVJOB_MAX_CRYPT_BLOCKS) {
      int ms = (int)DeltaPCR(t.CryptBlockStartPCR, t.LastPCR);
      snprintf(DebugStringThread, sizeof DebugStringThread,
               Gen->IsHD ? "  ...ignored a %dms encrypted block @ %s"
                         : "  ...ignored a %4dms encrypted block @ %s",
               ms, GetTimeString(t.FirstPCR, t.LastPCR));
      WriteLog(DebugStringThread);
      t.CryptBlockStartPCR = 0;
    } else {
      WriteLog(Gen->IsHD ? "  ...too many ignored encrypted blocks."
                         : "  ...too many ignored crypted blocks.");
      t.EncryptionAbort = 1;
    }
  }
  return t.EncryptionAbort;
}

static void SleepOneMs(void) {
  struct timespec ts = {0, 1000000};
  nanosleep(&ts, nullptr);
}

// What one job holds open; NavJobOpen fills it and NavJobClose releases
// whatever of it was opened.
struct NavJobFiles {
  byte *Buffer;
  FILE *Rec;
  FILE *Nav;
  char NavBox[BOX_SIDECAR_PATH_SIZE];
  PSBuffer Assembler;
  int AssemblerReady;
};

// How the packet loop ended.
// A failed read ends the loop as the end of the file would, but the nav would
// cover only the start of the recording.
enum NavJobEnding { NAVJOB_END_OF_FILE, NAVJOB_STOPPED, NAVJOB_ENCRYPTED, NAVJOB_READ_FAILED };

// Takes the buffer, opens the recording (setting FileSize), creates the
// temporary nav and the assembler for VPID; 1 when all are there, 0 after
// logging the first that is not (what was opened is left for NavJobClose).
static int NavJobOpen(const char *RecPath, NavJobFiles *J) {
  J->Buffer = (byte *)TAP_MemAlloc(NAVJOB_BUFFER);
  if (!J->Buffer) {
    WriteLog("  ...failed to reserve memory for the buffer");
    return 0;
  }
  J->Rec = BoxFopen(RecPath, "rb");
  if (!J->Rec) {
    NavLogPath("  ...failed to open the rec file '%s'", RecPath);
    return 0;
  }
  fseeko(J->Rec, 0, SEEK_END);
  off_t size = ftello(J->Rec);
  Shared64Store(&ThreadCommMvt.FileSize, size > 0 ? (uint64_t)size : 0);
  fseeko(J->Rec, 0, SEEK_SET);

  // The temporary nav is made anew: a leftover is removed first, and a link
  // planted in its place is replaced, never written through.
  int nameOk = snprintf(J->NavBox, sizeof J->NavBox, "%s.nav.Mvt", RecPath) < (int)sizeof J->NavBox;
  int replaced = 0;
  J->Nav = nameOk ? BoxFcreateNew(J->NavBox, "w+", &replaced) : nullptr;
  if (replaced) LogReplacedWorkFile(J->NavBox, 0);
  if (!J->Nav) {
    NavLogPath("  ...failed to open the nav file '%s'", J->NavBox);
    return 0;
  }
  setvbuf(J->Nav, nullptr, _IOFBF, NAVJOB_NAV_STDIO);

  // Without the assembler the job would silently produce an empty nav.
  J->AssemblerReady = PSBuffer_Init(&J->Assembler, VPID, NAVJOB_PES_SLOT);
  if (!J->AssemblerReady) {
    WriteLog("  ...failed to reserve memory for the buffer");
    return 0;
  }
  return 1;
}

// Reads the recording block by block and feeds each unit through the PID,
// PCR and encryption steps to the generator, until end of file, a stop
// request or an encryption stop.
static NavJobEnding NavJobLoop(NavJobFiles *J, bool Is192, const NavGenerator *Gen) {
  TYPE_ThreadCommMvt &t = ThreadCommMvt;
  const int unit = Is192 ? TS_M2TS_SIZE : TS_PACKET_SIZE;
  const int hdr = Is192 ? TS_M2TS_PREFIX : 0;
  const word vpid = VPID;
  uint64_t pos = 0;
  for (;;) {
    Shared64Store(&t.FilePosition, pos);
    size_t n = BoxFread(J->Buffer, 1, (size_t)NAVJOB_BLOCK_UNITS * unit, J->Rec);
    size_t units = n / (size_t)unit;  // a cut-off last packet is not a packet
    if (units == 0) return BoxFerror(J->Rec) ? NAVJOB_READ_FAILED : NAVJOB_END_OF_FILE;
    const byte *u = J->Buffer;
    for (size_t k = 0; k < units; k++, u += unit) {
      if (t.StopRequest.load(std::memory_order_relaxed)) return NAVJOB_STOPPED;
      if (t.PauseUntilTick.load(std::memory_order_relaxed)) SleepOneMs();
      const byte *pkt = u + hdr;
      if (TS_PID(pkt) != vpid) {
        t.OtherPackets++;
      } else {
        t.VideoPackets++;
        dword pcr;
        if (GetPCR(pkt, &pcr)) {
          if (t.FirstPCR == 0) t.FirstPCR = pcr;
          t.LastPCR = pcr;
        }
        if (CheckEncryption(pkt, Gen)) return NAVJOB_ENCRYPTED;
        if (PSBuffer_ProcessTSPacket(&J->Assembler, pkt, pos + hdr))
          Gen->ScanUnit(J->Assembler.Published);
      }
      pos += unit;
      Shared64Store(&t.FilePosition, pos);
    }
  }
}

// Releases everything NavJobOpen opened; 0 when the temporary nav could not
// be written completely.
static int NavJobClose(NavJobFiles *J) {
  int navOk = !NavWriteFailed;
  NavSetOutput(nullptr);
  if (J->Nav) navOk = fclose(J->Nav) == 0 && navOk;
  if (J->Rec) fclose(J->Rec);
  if (J->AssemblerReady) PSBuffer_Free(&J->Assembler);
  if (J->Buffer) TAP_MemFree(J->Buffer);
  return navOk;
}

int RunNavJob(const char *RecPath, bool Is192, const NavGenerator *Gen) {
  WriteLog(Gen->StartLine);
  if (VPID == 0) {
    VPID = FindVPID(RecPath, nullptr);
    snprintf(DebugStringThread, sizeof DebugStringThread, "  ...found video stream at PID 0x%4.4x",
             VPID);
    WriteLog(DebugStringThread);
    if (VPID == 0) return 0;
  }

  NavJobFiles J;
  memset(&J, 0, sizeof J);
  const int opened = NavJobOpen(RecPath, &J);
  NavJobEnding ending = NAVJOB_END_OF_FILE;
  if (opened) {
    NavSetOutput(J.Nav);
    FrameCounter_Create();
    Gen->Reset();
    ending = NavJobLoop(&J, Is192, Gen);
  }
  const bool navCreated = J.Nav != nullptr;
  const int navOk = NavJobClose(&J);
  if (!opened) {
    if (navCreated) DeleteNewNav(RecPath);
    return 0;
  }
  if (ending == NAVJOB_STOPPED) {
    WriteLog("MVT thread will be stopped");
    DeleteNewNav(RecPath);
    return 0;
  }
  if (ending == NAVJOB_ENCRYPTED) {
    DeleteNewNav(RecPath);
    SetCryptFlag(RecPath, 1);
    return 0;
  }
  if (ending == NAVJOB_READ_FAILED) {
    NavLogPath("  ...failed to read the rec file '%s'", RecPath);
    DeleteNewNav(RecPath);
    return 0;
  }
  if (!navOk) {
    // A nav that could not be written completely must not replace anything.
    NavLogPath("  ...failed to write the nav file '%s'", J.NavBox);
    DeleteNewNav(RecPath);
    return 0;
  }
  // The header takes the result before the nav counts as made: a header that
  // cannot take it (told) leaves the recording without its new nav, and the
  // next run makes it again.
  byte scanned = 1;
  if (!SetScanFlagsFromInf(RecPath, &scanned, nullptr, nullptr, nullptr, nullptr) ||
      !SetCryptFlag(RecPath, 0)) {
    DeleteNewNav(RecPath);
    return 0;
  }
  ActivateNewNav(RecPath);
  return 1;
}
