// Receiving side of the inter-application messages: another application fills
// a ten-word record in its own memory and the firmware hands the record's
// address to every application (EVT_TAPCOM, first parameter). These calls tell
// whether a record is valid and meant for this program, take the request out
// of it, and answer it by writing a status into the sender's record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/tap.h"
// KWLibTAPID: this program's address (set by the application at start-up).
#include "lib/trace/trace.h"

// ---------------------------------------------------------------- record
// The sender's record: ten 32-bit words in the CPU's byte order.
//   OFFSET SIZE CONTENT
//   0      4    Magic (TAPCOM_MAGIC)
//   4      4    Version of the record layout the sender uses
//   8      4    LastChangeTick: TAP_GetTick of the receiver's last change
//   12     4    FromID: TAP ID of the sender
//   16     4    ToID: TAP ID of the addressed receiver, 0 = every application
//   20     4    Status (TAPCOM_Status_*)
//   24     4    ServiceID: the requested service
//   28     4    ParamBlockVersion
//   32     4    ParamBlock: 32-bit address of the sender's parameter block
//   36     4    ServerReturnValue: result written by the receiver
struct TAPCOM_Record {
  dword Magic;
  dword Version;
  dword LastChangeTick;
  dword FromID;
  dword ToID;
  dword Status;
  dword ServiceID;
  dword ParamBlockVersion;
  dword ParamBlock;
  dword ServerReturnValue;
};
static_assert(offsetof(TAPCOM_Record, Magic) == 0, "TAPCOM Magic");
static_assert(offsetof(TAPCOM_Record, Version) == 4, "TAPCOM Version");
static_assert(offsetof(TAPCOM_Record, LastChangeTick) == 8, "TAPCOM LastChangeTick");
static_assert(offsetof(TAPCOM_Record, FromID) == 12, "TAPCOM FromID");
static_assert(offsetof(TAPCOM_Record, ToID) == 16, "TAPCOM ToID");
static_assert(offsetof(TAPCOM_Record, Status) == 20, "TAPCOM Status");
static_assert(offsetof(TAPCOM_Record, ServiceID) == 24, "TAPCOM ServiceID");
static_assert(offsetof(TAPCOM_Record, ParamBlockVersion) == 28, "TAPCOM ParamBlockVersion");
static_assert(offsetof(TAPCOM_Record, ParamBlock) == 32, "TAPCOM ParamBlock");
static_assert(offsetof(TAPCOM_Record, ServerReturnValue) == 36, "TAPCOM ServerReturnValue");
static_assert(sizeof(TAPCOM_Record) == 40, "TAPCOM record size");

constexpr dword TAPCOM_MAGIC = 0x14011965;
constexpr dword TAPCOM_VERSION = 14;  // the oldest record layout this receiver understands
constexpr dword TAPCOM_ALL_APPLICATIONS = 0;  // ToID of a broadcast

// Status values this receiver writes.
enum : dword {
  TAPCOM_Status_ACCEPTED = 2,
  TAPCOM_Status_REJECTED = 3,
  TAPCOM_Status_FINISHED = 4,
  TAPCOM_Status_VERSIONMISMATCH = 5,
};

// A channel is the address of a sender's record; null is no channel.
typedef TAPCOM_Record *TAPCOM_Channel;

// ---------------------------------------------------------------- receiving
// 1 when Channel is not null and carries TAPCOM_MAGIC, else 0.
int isValidChannel(TAPCOM_Channel Channel);
// Takes the request out of the record at address Param1 (the event parameter).
// Null, record untouched: invalid record, or ToID names another program than
// KWLibTAPID. Version below 14: Status VERSIONMISMATCH, ServerReturnValue 14,
// the record is returned, no out-value written. Otherwise the given out-values
// receive FromID, ServiceID, ParamBlockVersion and ParamBlock; a request that
// names this program is ACCEPTED, a broadcast keeps its status; the record is
// returned.
TAPCOM_Channel TAPCOM_GetChannel(dword Param1, dword *CallerID, dword *ServiceID,
                                 dword *ParamBlockVersion, void **ParamBlock);
// Marks a valid record FINISHED with ReturnValue; invalid records stay untouched.
void TAPCOM_Finish(TAPCOM_Channel Channel, dword ReturnValue);
// Marks a valid record REJECTED; invalid records stay untouched.
void TAPCOM_Reject(TAPCOM_Channel Channel);
