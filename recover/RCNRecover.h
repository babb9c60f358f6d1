// Recovery of recordings from lost+found: the record shared with the recovery
// thread, the thread body and the steps it runs. Recovered files carry names
// ending in ".rcn" or ".RCN"; the steps recognise recordings, headers and navs
// among them by content and give them the names of the recordings they belong
// to. Paths are box paths ("/mnt/hd/DataFiles/..."), mapped before file calls.
#pragma once

#include <atomic>
#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"

struct PSBuffer;

// Three words shared with the recovery thread; only ThreadRunning is used: 1
// while the thread works, cleared by the thread as its last action.
struct TYPE_ThreadCommRCN {
  std::atomic<uint32_t> Reserved0;
  std::atomic<uint32_t> ThreadRunning;
  std::atomic<uint32_t> Reserved2;
};

extern TYPE_ThreadCommRCN ThreadCommRCN;

// A ".rcn" file larger than this is taken for a recording.
constexpr uint64_t RCN_MIN_RECORDING_SIZE = 31457280;  // 30 MiB
// Room for an event name converted to UTF-8 (255 source bytes, 3 bytes each).
constexpr size_t RCN_EVENTNAME_SIZE = 3 * 255 + 1;

// Assembler size for the EIT sections.
constexpr int32_t RCN_EIT_BUFFER = 1024 * 1024;

// One recording of the folder whose service and running event are known.
struct RCN_SIDEntry {
  char Path[512];
  word ONID;
  word TSID;
  word ServiceID;
  word EventID;
};

// Built by RCN_FillCurrentEPGEventTable, freed by RCN_FreeEPGEventTable.
extern RCN_SIDEntry *SIDTable;
extern int SIDTableCnt;

// ---------------------------------------------------------------- the thread
// Thread body: moves lost+found into the recordings folder, recovers
// recordings, headers and navs, then clears ThreadCommRCN.ThreadRunning.
void *RCN_Recover(void *unused);

// True when a recovery run could change anything: lost+found holds an entry
// or the recordings folder a ".rcn" file. Without either the thread would
// only look and end, so it need not be started.
bool RCN_HasWork(void);

// ---------------------------------------------------------------- steps
// Moves everything in lost+found into the recordings folder; a name already
// taken there stays in lost+found. Failures are silent.
void RCN_MoveFromLostAndFound(void);
// True when the recordings folder holds a name ending in ".rcn" or ".RCN".
bool RCN_isAnyRcn(void);
// Transport stream id and original network id of the recording's SDT (actual
// stream) and the program number of the first PMT after it (0 when none).
// False without an SDT or when the file cannot be read; outputs may be null.
bool RCN_GetNetworkAndServiceID(const char *path, word *serviceId, word *tsid, word *onid);
// The event that the recording's present/following EIT of the given service
// marks as running, searched from the middle of the file: its id, its start in
// local TF time and its name in UTF-8 (name needs RCN_EVENTNAME_SIZE bytes).
// False when no such section follows the middle; outputs may be null.
bool RCN_GetCurrentEPGEvent(const char *path, word serviceId, word tsid, word onid,
                            word *eventId, dword *startTime, char *name);
// The two searches above on packets in memory: size bytes of unit-byte
// packets (188, or 192 with the 4-byte lead), the EIT search counting file
// positions from pos. A partial last packet is not read. The EIT search uses
// the caller's assembler (PSBuffer_Init for PID_EIT with RCN_EIT_BUFFER
// bytes), reset first, so that one serves many searches.
bool RCN_NetworkAndServiceIDFromPackets(const byte *data, size_t size, int unit, word *serviceId,
                                        word *tsid, word *onid);
bool RCN_CurrentEPGEventFromPackets(PSBuffer *eit, const byte *data, size_t size, int unit,
                                    uint64_t pos, word serviceId, word tsid, word onid,
                                    word *eventId, dword *startTime, char *name);
// Renames every recovered recording after its running event (one pass).
void RCN_RecoverRec(void);
// True when some ".rcn" file starts like a recording header.
bool RCN_RecoverIsAnyInf(void);
// Builds SIDTable from the folder's ".rec" and ".mpg" recordings.
void RCN_FillCurrentEPGEventTable(void);
// Frees SIDTable (pointer null, count 0).
void RCN_FreeEPGEventTable(void);
// Gives one recovered header the name of its recording; true when a file was
// renamed, false when none could be placed.
bool RCN_RecoverInf(void);
// Gives one recovered nav the name of its recording; true when a file was
// renamed, false when none could be placed.
bool RCN_RecoverNav(void);
