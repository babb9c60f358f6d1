// Formatting and console output of the TAP API, and the masked big-endian
// readers. TAP_Print goes to boxsim's standard output, or into a capture buffer
// that a test can take.
#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <string>

#include "sim/host.h"
#include "sim/sim_internal.h"

namespace {
std::mutex printMutex;
bool capturing = false;
std::string captured;
}  // namespace

namespace sim {
void ResetText() {
  std::lock_guard<std::mutex> lock(printMutex);
  capturing = false;
  captured.clear();
}
}  // namespace sim

void SimCapturePrint(bool on) {
  std::lock_guard<std::mutex> lock(printMutex);
  capturing = on;
  captured.clear();
}

std::string SimTakePrinted(void) {
  std::lock_guard<std::mutex> lock(printMutex);
  std::string s;
  s.swap(captured);
  return s;
}

extern "C" {

// Like the firmware's, unbounded: the plug-in owns the buffer and its size.
int TAP_SPrint(char *s, const char *fmt, ...) {
  if (!s || !fmt) return 0;
  va_list ap;
  va_start(ap, fmt);
  int n = vsprintf(s, fmt, ap);
  va_end(ap);
  return n;
}

int TAP_Print(const char *fmt, ...) {
  if (!fmt) return 0;
  char line[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  std::lock_guard<std::mutex> lock(printMutex);
  if (capturing) {
    captured += line;
  } else {
    fputs(line, stdout);
    fflush(stdout);
  }
  return n;
}

word TAP_Get16bit(const byte *p) { return p ? (word)((p[0] << 8) | p[1]) : 0; }
word TAP_Get13bit(const byte *p) { return (word)(TAP_Get16bit(p) & 0x1FFF); }
word TAP_Get12bit(const byte *p) { return (word)(TAP_Get16bit(p) & 0x0FFF); }

}  // extern "C"
