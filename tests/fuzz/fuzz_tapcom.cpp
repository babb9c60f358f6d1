// Fuzzes the reading of inter-application message records: arbitrary record
// contents in memory the firmware would hand over, addressed to this program,
// to all or to another. A record is changed only as documented (status, the
// receiver's tick, the return value), out-values mirror the record, and an
// answer touches only a valid record.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lib/tapcom/tapcom.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr dword kOwnId = 0x2A424D56;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  KWLibTAPID = kOwnId;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static TAPCOM_Record *record = (TAPCOM_Record *)SimLowAlloc(sizeof(TAPCOM_Record));
  if (!record) abort();
  TAPCOM_Record in;
  memset(&in, 0, sizeof in);
  memcpy(&in, data, size < sizeof in ? size : sizeof in);
  // Steer some inputs onto the valid paths.
  if (size > sizeof in && (data[sizeof in] & 1)) in.Magic = TAPCOM_MAGIC;
  if (size > sizeof in && (data[sizeof in] & 2)) in.ToID = (data[sizeof in] & 4) ? kOwnId : 0;
  *record = in;

  dword caller = 0x11111111, service = 0x22222222, pbv = 0x33333333;
  void *block = (void *)&caller;
  TAPCOM_Channel ch = TAPCOM_GetChannel(WordFromPtr(record), &caller, &service, &pbv, &block);
  TAPCOM_Record out = *record;
  const bool valid = in.Magic == TAPCOM_MAGIC;
  FuzzCheck(isValidChannel(record) == (valid ? 1 : 0));
  if (!valid || (in.Version >= TAPCOM_VERSION && in.ToID != 0 && in.ToID != kOwnId)) {
    FuzzCheck(ch == nullptr);
    FuzzCheck(memcmp(&out, &in, sizeof in) == 0);
    FuzzCheck(caller == 0x11111111 && service == 0x22222222 && pbv == 0x33333333);
  } else if (in.Version < TAPCOM_VERSION) {
    FuzzCheck(ch == record);
    FuzzCheck(out.Status == TAPCOM_Status_VERSIONMISMATCH && out.ServerReturnValue == TAPCOM_VERSION);
    FuzzCheck(caller == 0x11111111 && service == 0x22222222);
  } else {
    FuzzCheck(ch == record);
    FuzzCheck(caller == in.FromID && service == in.ServiceID && pbv == in.ParamBlockVersion);
    FuzzCheck(block == PtrFromWord(in.ParamBlock));
    FuzzCheck(out.Status == (in.ToID == kOwnId ? TAPCOM_Status_ACCEPTED : in.Status));
  }
  // Everything but status, tick and return value stays as the sender wrote it.
  FuzzCheck(out.Magic == in.Magic && out.Version == in.Version && out.FromID == in.FromID &&
        out.ToID == in.ToID && out.ServiceID == in.ServiceID &&
        out.ParamBlockVersion == in.ParamBlockVersion && out.ParamBlock == in.ParamBlock);

  TAPCOM_Record before = *record;
  if (size && (data[0] & 1))
    TAPCOM_Finish(record, 7);
  else
    TAPCOM_Reject(record);
  if (!valid) FuzzCheck(memcmp(record, &before, sizeof before) == 0);
  if (valid) FuzzCheck(record->Status == TAPCOM_Status_FINISHED || record->Status == TAPCOM_Status_REJECTED);
  TAPCOM_Finish(nullptr, 1);
  TAPCOM_Reject(nullptr);
  FuzzCheck(TAPCOM_GetChannel(0, &caller, &service, &pbv, &block) == nullptr);
  return 0;
}
