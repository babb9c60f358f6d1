// Fuzzes the reading of the stripping tool's progress output: arbitrary bytes
// taken in pieces of changing length, as the polls of the tool's pipe find
// them. After every piece the percentage is the number the last complete
// six-byte record of the whole output starts with, wherever the pieces ended;
// the bytes of a partial record wait for the next piece.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "strip/Trimweller.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr size_t kRecordSize = 6;

// The number a record starts with, read as the C library's decimal
// conversion reads it: blanks, a sign, digits, up to a NUL byte.
int RecordValue(const uint8_t *record) {
  size_t i = 0;
  while (i < kRecordSize && (record[i] == ' ' || (record[i] >= '\t' && record[i] <= '\r'))) i++;
  bool negative = false;
  if (i < kRecordSize && (record[i] == '+' || record[i] == '-')) negative = record[i++] == '-';
  int value = 0;
  while (i < kRecordSize && record[i] >= '0' && record[i] <= '9') value = value * 10 + (record[i++] - '0');
  return negative ? -value : value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // The first byte sets the pieces' lengths: 1 to 13 bytes, changing from
  // piece to piece, so that pieces end inside records, at their ends and
  // beyond them.
  const unsigned step = data[0];
  data++;
  size--;
  Trimweller_ResetProgress();
  FuzzCheck(Trimwell_Percent == 0);

  int expected = 0;
  size_t at = 0;
  for (unsigned piece = 0; at < size; piece++) {
    size_t length = 1 + (step + piece * 5u) % 13u;
    if (length > size - at) length = size - at;
    Trimweller_TakeProgress((const char *)data + at, (int)length);
    at += length;
    size_t complete = at / kRecordSize;
    if (complete > 0) expected = RecordValue(data + (complete - 1) * kRecordSize);
    FuzzCheck(Trimwell_Percent == expected);
  }
  // Nothing taken changes nothing.
  Trimweller_TakeProgress((const char *)data, 0);
  Trimweller_TakeProgress(nullptr, 6);
  FuzzCheck(Trimwell_Percent == expected);

  // A partial record is completed by what follows; the next record then
  // starts afresh.
  const size_t held = size % kRecordSize;
  if (held) {
    uint8_t record[kRecordSize];
    memcpy(record, data + size - held, held);
    memset(record + held, '7', kRecordSize - held);
    Trimweller_TakeProgress("777777", (int)(kRecordSize - held));
    FuzzCheck(Trimwell_Percent == RecordValue(record));
  }
  Trimweller_TakeProgress(" 42%\r\n", (int)kRecordSize);
  FuzzCheck(Trimwell_Percent == 42);
  return 0;
}
