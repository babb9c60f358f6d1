// Building the file list over a generated disk: N small recordings with their
// .inf in 50 folders, every third without a nav (so a third is listed), orphan
// removal and name repair on. The pass must cost the same per recording
// whatever the disk's size: compare 1000 with 5000 recordings (BigO line).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/FileList.h"
#include "app/Morvantide.h"
#include "app/Settings.h"
#include "lib/recheader/recheader.h"
#include "sim/host.h"

namespace {

constexpr int kFolders = 50;

bool WriteHostFile(const std::string &path, const std::string &data) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

std::string FindBusybox() {
  for (const char *p : {"/usr/bin/busybox", "/bin/busybox", "/usr/local/bin/busybox"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return "";
}

// Makes (once per size) a box root below the build folder holding n
// recordings; returns its path, "" on failure.
std::string MakeDisk(int n) {
  std::string root = std::string(MORVANTIDE_BUILD_DIR) + "/bench-filelist-" + std::to_string(n);
  std::string rm = "rm -rf '" + root + "'";
  if (system(rm.c_str()) != 0) return "";
  if (mkdir(root.c_str(), 0777) != 0 || !SimSetBoxRoot(root.c_str())) return "";
  std::string hd = root + "/mnt/hd";
  mkdir((hd + "/ProgramFiles/Settings/Morvantide").c_str(), 0777);
  std::string busybox = FindBusybox();
  if (busybox.empty() || symlink(busybox.c_str(), (root + "/bin/find").c_str()) != 0) return "";

  std::string inf(INF_SIZE, '\0');
  inf[INF_STARTTIME + 2] = (char)0xC0;  // a start time well after 2004
  inf[INF_STARTTIME + 3] = (char)0xE5;
  const std::string rec(188 * 20, 'G'), nav(64, 'N');
  for (int f = 0; f < kFolders; f++) {
    std::string dir = hd + "/DataFiles/Folder " + std::to_string(f);
    if (mkdir(dir.c_str(), 0777) != 0) return "";
  }
  for (int i = 0; i < n; i++) {
    std::string base =
        hd + "/DataFiles/Folder " + std::to_string(i % kFolders) + "/Recording " + std::to_string(i) + ".rec";
    if (!WriteHostFile(base, rec) || !WriteHostFile(base + ".inf", inf)) return "";
    if (i % 3 != 0 && !WriteHostFile(base + ".nav", nav)) return "";
  }
  return root;
}

void BM_BuildFileList(benchmark::State &state) {
  const int n = (int)state.range(0);
  std::string root = MakeDisk(n);
  if (root.empty()) {
    state.SkipWithError("cannot make the disk");
    return;
  }
  RemoveOrphanedFiles = 1;
  FixFileNames = 1;
  StateDebug = 0;
  QuorrelEnabled = 1;
  TrimwellEnabled = 0;
  SuppressOSD = 0;
  for (auto _ : state) {
    if (!BuildFileList("/mnt/hd/DataFiles", 1, 0)) {
      state.SkipWithError("BuildFileList failed");
      break;
    }
  }
  if (NrOfFilesToProcess != (n + 2) / 3) state.SkipWithError("wrong number of listed recordings");
  state.SetComplexityN(n);
  state.counters["recordings"] = n;
  state.counters["listed"] = NrOfFilesToProcess;
  state.counters["us_per_recording"] = benchmark::Counter(
      (double)n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_BuildFileList)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
