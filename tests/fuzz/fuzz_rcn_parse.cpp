// Fuzzes the recovery's reading of a recovered recording from memory: the
// SDT and PMT that give its network and service ids, and the present/
// following EIT from the middle on that names its running event. Bit 0 of the
// first byte picks 188- or 192-byte packets; the rest is the stream. The same
// reading on real files, with the renames, is fuzzed by fuzz_rcn_recover.
// The event name goes into a heap block of exactly the documented size: it
// must come back terminated, and untouched when no event was found, as must
// the ids when no SDT was.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "lib/psbuffer/psbuffer.h"
#include "lib/psi/psi.h"
#include "lib/ts/ts.h"
#include "recover/RCNRecover.h"
#include "tests/fuzz/fuzz_support.h"

// One assembler for every input, reset by each search: allocating its 1 MiB
// and run tables anew would cost more than most inputs' parsing.
static PSBuffer eit;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  if (!PSBuffer_Init(&eit, PID_EIT, RCN_EIT_BUFFER)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const int unit = (data[0] & 1) ? TS_M2TS_SIZE : TS_PACKET_SIZE;
  // An exact copy, so that a read past the stream is caught.
  const size_t n = size - 1;
  byte *stream = (byte *)malloc(n ? n : 1);
  FuzzCheck(stream != nullptr);
  memcpy(stream, data + 1, n);

  const word kUnset = 0xA5A5;
  word sid = kUnset, tsid = kUnset, onid = kUnset;
  if (!RCN_NetworkAndServiceIDFromPackets(stream, n, unit, &sid, &tsid, &onid)) {
    FuzzCheck(sid == kUnset && tsid == kUnset && onid == kUnset);
    // Still search the EIT, for the ids the first bytes give.
    sid = n >= 2 ? (word)(stream[0] << 8 | stream[1]) : 0;
    tsid = n >= 4 ? (word)(stream[2] << 8 | stream[3]) : 0;
    onid = n >= 6 ? (word)(stream[4] << 8 | stream[5]) : 0;
  }

  // The search begins at the packet nearest the middle, as on a file.
  const size_t middle = (size_t)unit * (n / (2 * (size_t)unit));
  char *name = (char *)malloc(RCN_EVENTNAME_SIZE);
  FuzzCheck(name != nullptr);
  memset(name, 0x7F, RCN_EVENTNAME_SIZE);
  word eventId = kUnset;
  dword start = 0xA5A5A5A5;
  if (RCN_CurrentEPGEventFromPackets(&eit, stream + middle, n - middle, unit, middle, sid, tsid,
                                     onid, &eventId, &start, name)) {
    FuzzCheck(memchr(name, 0, RCN_EVENTNAME_SIZE) != nullptr);
  } else {
    FuzzCheck(eventId == kUnset && start == 0xA5A5A5A5);
    for (size_t i = 0; i < RCN_EVENTNAME_SIZE; i++) FuzzCheck(name[i] == 0x7F);
  }
  free(name);
  free(stream);
  return 0;
}
