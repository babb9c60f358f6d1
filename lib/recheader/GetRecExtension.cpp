// The extension this model gives its recordings.
#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

// ".rec" or ".mpg" from the extension byte of this model's record (cached);
// ".rec" without a record or for an unknown byte value (then asked again).
const char *GetRecExtension(void) {
  if (RecExtension != nullptr) return RecExtension;
  const byte *r = FindModelRecord((word)TAP_GetSystemId());
  if (r != nullptr) {
    if (r[FWDAT_REC_RECEXT] == 0) RecExtension = ".rec";
    if (r[FWDAT_REC_RECEXT] == 1) RecExtension = ".mpg";
  }
  return RecExtension != nullptr ? RecExtension : ".rec";
}
