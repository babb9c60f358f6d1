// Shared set-up of the fuzz targets: the library writes its console echo and
// looks for its files below the simulated receiver's box root, so every target
// first gets a temporary one (never the PC's own /dev/pts or /mnt/hd), in
// memory when /dev/shm is there.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "lib/trace/trace.h"
#include "sim/host.h"

// Aborts with the line of the check that failed, so a crash tells which.
#define FuzzCheck(ok) FuzzCheckAt((ok), __LINE__)
inline void FuzzCheckAt(bool ok, int line) {
  if (ok) return;
  fprintf(stderr, "check in line %d failed\n", line);
  abort();
}

// Makes the box root once per process and removes it at exit; false when no
// temporary folder could be made (the target must not run then). Logging is
// switched off: a line written per input would set the pace of the run. Freed
// TAP heap blocks are reused, poisoned while they wait: mapping and unmapping
// fresh pages for each block would cost more than most inputs' parsing.
inline bool FuzzBoxRoot() {
  static std::string root;
  if (!root.empty()) return true;
  LogSilent = 1;
  SimSetHeapReuse(true);
  // In memory where the system offers it: a target that must hand its input
  // over as a file (a font) then still writes no disk.
  char shm[] = "/dev/shm/morvantide-fuzz-XXXXXX";
  char tmp[] = "/tmp/morvantide-fuzz-XXXXXX";
  char *tmpl = mkdtemp(shm) ? shm : mkdtemp(tmp);
  if (tmpl == nullptr || !SimSetBoxRoot(tmpl)) return false;
  root = tmpl;
  atexit([] {
    std::string cmd = "rm -rf '" + root + "'";
    if (system(cmd.c_str()) != 0) {
    }
  });
  return true;
}
