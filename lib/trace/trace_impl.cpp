// Box-path mapping of the trace family's files and consoles.
#include "lib/trace/trace_impl.h"

#include "platform/boxpath.h"

int TraceHostPath(const char *boxPath, char *out, size_t outSize) {
  if (SimBoxRoot && BoxRoot()[0] == '\0') return 0;
  return BoxPath(boxPath, out, outSize) != nullptr;
}
