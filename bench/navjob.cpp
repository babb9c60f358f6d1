// Speed and memory of the nav job on 1 GiB recordings in the page cache (SD in
// 188-byte packets, HD in 192-byte units), side by side with two yardsticks:
// a minimal loop that does only the unavoidable work (block reads, sync and
// PID check per packet, each video payload byte copied once with its 8-byte
// file position, a memchr scan for 00 00 01 over every complete PES, one
// small record per picture), ffprobe's mere packet listing and a raw read of
// the file in blocks. A summary at the end gives MB/s and the ratios.
//
// The recordings are made when the benchmark starts, from a short ffmpeg clip
// repeated up to 1 GiB, in the build folder, and deleted at the end. Peak
// memory of the job is measured in a child process that does nothing else.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"
#include "nav/MvtSubs.h"
#include "sim/host.h"

namespace {

constexpr uint64_t kTarget = 1ull << 30;
constexpr uint16_t kVideoPid = 0x100;  // ffmpeg's first elementary PID

struct Recording {
  const char *name;
  const char *clipArgs;  // ffmpeg input and codec options of the repeated clip
  int unit;
  bool hd;
  std::string boxPath, hostPath;
  uint64_t size = 0;
};

Recording gRecs[] = {
    {"sd188", "-f lavfi -i testsrc2=size=720x576:rate=25:duration=30 -f lavfi -i "
              "sine=duration=30 -c:v mpeg2video -b:v 8M -maxrate 8M -bufsize 1835k -g 12 -bf 2 "
              "-c:a mp2 -b:a 192k",
     188, false, "", ""},
    {"hd192", "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=30 -f lavfi -i "
              "sine=duration=30 -c:v libx264 -preset ultrafast -b:v 10M -maxrate 10M "
              "-bufsize 10M -x264-params aud=1:nal-hrd=vbr:keyint=25 -c:a mp2 -b:a 192k",
     192, true, "", ""},
};

std::string gRoot;  // box root of the benchmark

// Mean seconds per iteration of each benchmark, by name and recording, for the
// summary.
std::map<std::string, double> gSeconds[2];
using Clock = std::chrono::steady_clock;
void Note(const char *what, int rec, Clock::time_point start, int64_t iterations) {
  if (iterations <= 0) return;
  gSeconds[rec][what] = std::chrono::duration<double>(Clock::now() - start).count() / (double)iterations;
}
bool gReady = false;

bool Sh(const std::string &cmd) { return system(cmd.c_str()) == 0; }

std::string Header(bool hd) {
  static RecHeaderInfo info;
  memset(&info, 0, sizeof info);
  info.ServiceType = 0;
  info.VideoPID = kVideoPid;
  info.PCRPID = kVideoPid;
  info.VideoStreamType = hd ? 0x1B : 0x02;
  std::vector<byte> buffer(RECHEADER_BUFFER_SIZE);
  HDD_EncodeRECHeader(buffer.data(), &info, ST_TMSS);
  return std::string((const char *)buffer.data(), INF_SIZE);
}

// The clip repeated to 1 GiB, in the unit size, with its header.
bool Make(Recording &r) {
  std::string clip = gRoot + "/" + r.name + "-clip.ts";
  if (!Sh("ffmpeg -nostdin -v error -y " + std::string(r.clipArgs) + " -f mpegts '" + clip + "'"))
    return false;
  FILE *in = fopen(clip.c_str(), "rb");
  if (!in) return false;
  std::vector<char> data;
  char buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(in);
  unlink(clip.c_str());
  if (r.unit == 192) {
    std::vector<char> u;
    u.reserve(data.size() / 188 * 192);
    for (size_t i = 0; i + 188 <= data.size(); i += 188) {
      uint32_t at = (uint32_t)(i / 188 * 4000) & 0x3FFFFFFF;
      char pre[4] = {(char)(at >> 24), (char)(at >> 16), (char)(at >> 8), (char)at};
      u.insert(u.end(), pre, pre + 4);
      u.insert(u.end(), data.begin() + (long)i, data.begin() + (long)i + 188);
    }
    data.swap(u);
  }
  r.boxPath = std::string("/mnt/hd/DataFiles/") + r.name + ".rec";
  r.hostPath = gRoot + r.boxPath;
  FILE *out = fopen(r.hostPath.c_str(), "wb");
  if (!out) return false;
  uint64_t written = 0;
  while (written < kTarget) {
    if (fwrite(data.data(), 1, data.size(), out) != data.size()) break;
    written += data.size();
  }
  bool ok = fclose(out) == 0 && written >= kTarget;
  FILE *inf = fopen((r.hostPath + ".inf").c_str(), "wb");
  std::string h = Header(r.hd);
  ok = ok && inf && fwrite(h.data(), 1, h.size(), inf) == h.size();
  if (inf) fclose(inf);
  r.size = written;
  // Into the page cache.
  return ok && Sh("cat '" + r.hostPath + "' > /dev/null");
}

bool Setup() {
  if (gReady) return true;
  gRoot = std::string(MORVANTIDE_BUILD_DIR) + "/bench-navjob";
  if (!Sh("rm -rf '" + gRoot + "' && mkdir -p '" + gRoot + "/mnt/hd/DataFiles' '" + gRoot +
          "/mnt/hd/ProgramFiles/Settings/Morvantide'"))
    return false;
  if (!SimSetBoxRoot(gRoot.c_str())) return false;
  for (Recording &r : gRecs) {
    if (!Make(r)) return false;
  }
  gReady = true;
  return true;
}

void RunJob(const Recording &r) {
  ClearThreadCommMvt();
  snprintf(ThreadCommMvt.FileName, sizeof ThreadCommMvt.FileName, "%s", r.boxPath.c_str());
  ThreadCommMvt.IgnoreCryptedPacketsms = 1000;
  ThreadCommMvt.ThreadRunning = 1;
  GenerateNAV(nullptr);
  unlink((r.hostPath + ".nav").c_str());
}

void BM_NavJob(benchmark::State &state) {
  if (!Setup()) {
    state.SkipWithError("could not make the recordings");
    return;
  }
  const Recording &r = gRecs[state.range(0)];
  state.SetLabel(r.name);
  uint32_t records = 0;
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    RunJob(r);
    records = ThreadCommMvt.NavRecords;
  }
  Note("job", (int)state.range(0), start, state.iterations());
  state.SetBytesProcessed((int64_t)(r.size * state.iterations()));
  state.counters["records"] = records;
}

// The unavoidable work only.
void BM_MinimalLoop(benchmark::State &state) {
  if (!Setup()) {
    state.SkipWithError("could not make the recordings");
    return;
  }
  const Recording &r = gRecs[state.range(0)];
  state.SetLabel(r.name);
  const size_t unit = (size_t)r.unit, hdr = r.unit == 192 ? 4 : 0;
  const size_t blockBytes = 10000 * unit;
  std::vector<uint8_t> block(blockBytes);
  const size_t slot = 0x100000;
  std::vector<uint8_t> es(slot);
  std::vector<uint64_t> pos(slot);
  uint32_t records = 0;
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    FILE *f = fopen(r.hostPath.c_str(), "rb");
    FILE *out = fopen((r.hostPath + ".min").c_str(), "wb");
    size_t fill = 0;
    uint64_t filePos = 0;
    records = 0;
    size_t n;
    while ((n = fread(block.data(), 1, blockBytes, f)) >= unit) {
      for (size_t u = 0; u + unit <= n; u += unit, filePos += unit) {
        const uint8_t *p = block.data() + u + hdr;
        if (p[0] != 0x47 || (((p[1] & 0x1F) << 8) | p[2]) != kVideoPid || !(p[3] & 0x10)) continue;
        if (p[1] & 0x40) {
          // A complete PES: find its start codes, one record per picture.
          const uint8_t *d = es.data();
          size_t i = 0;
          while (fill >= 6 && i + 5 < fill) {
            const uint8_t *q = (const uint8_t *)memchr(d + i + 2, 1, fill - 5 - i);
            if (!q) break;
            size_t j = (size_t)(q - d);
            if (d[j - 1] == 0 && d[j - 2] == 0) {
              uint8_t b = d[j + 1];
              if (r.hd ? (b & 0x1F) == 6 : b == 0) {
                uint64_t rec[2] = {pos[j - 2], b};
                fwrite(rec, sizeof rec, 1, out);
                records++;
              }
              i = j + 2;
            } else {
              i = j - 1;
            }
          }
          fill = 0;
        }
        size_t start = (p[3] & 0x20) ? 5 + p[4] : 4;
        if (start >= 188 || fill + (188 - start) > slot) continue;
        memcpy(es.data() + fill, p + start, 188 - start);
        uint64_t base = filePos + hdr + start;
        for (size_t k = 0; k < 188 - start; k++) pos[fill + k] = base + k;
        fill += 188 - start;
      }
    }
    fclose(f);
    fclose(out);
    unlink((r.hostPath + ".min").c_str());
  }
  Note("minimal", (int)state.range(0), start, state.iterations());
  state.SetBytesProcessed((int64_t)(r.size * state.iterations()));
  state.counters["records"] = records;
}

void BM_FfprobePackets(benchmark::State &state) {
  if (!Setup()) {
    state.SkipWithError("could not make the recordings");
    return;
  }
  const Recording &r = gRecs[state.range(0)];
  state.SetLabel(r.name);
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    Sh("ffprobe -v error -select_streams v -show_packets -show_entries packet=pos,flags -of csv '" +
       r.hostPath + "' > /dev/null");
  }
  Note("ffprobe", (int)state.range(0), start, state.iterations());
  state.SetBytesProcessed((int64_t)(r.size * state.iterations()));
}

// Block reads of the whole file into one buffer, as dd does: the floor of any
// pass over the recording.
void BM_RawRead(benchmark::State &state) {
  if (!Setup()) {
    state.SkipWithError("could not make the recordings");
    return;
  }
  const Recording &r = gRecs[state.range(0)];
  state.SetLabel(r.name);
  std::vector<uint8_t> block(10000 * (size_t)r.unit);
  uint64_t total = 0;
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    int fd = open(r.hostPath.c_str(), O_RDONLY);
    if (fd < 0) break;
    ssize_t n;
    total = 0;
    while ((n = read(fd, block.data(), block.size())) > 0) total += (uint64_t)n;
    close(fd);
    benchmark::DoNotOptimize(block.data());
  }
  Note("raw", (int)state.range(0), start, state.iterations());
  state.SetBytesProcessed((int64_t)(total * state.iterations()));
}

// Peak resident memory of a process that only runs the job.
void BM_NavJobPeakMemory(benchmark::State &state) {
  if (!Setup()) {
    state.SkipWithError("could not make the recordings");
    return;
  }
  const Recording &r = gRecs[state.range(0)];
  state.SetLabel(r.name);
  double peakMiB = 0;
  for (auto _ : state) {
    int fd[2];
    if (pipe(fd) != 0) break;
    pid_t pid = fork();
    if (pid == 0) {
      close(fd[0]);
      RunJob(r);
      struct rusage after;
      getrusage(RUSAGE_SELF, &after);
      long kib = after.ru_maxrss;
      if (write(fd[1], &kib, sizeof kib) != (ssize_t)sizeof kib) _exit(1);
      _exit(0);
    }
    close(fd[1]);
    long kib = 0;
    if (read(fd[0], &kib, sizeof kib) != (ssize_t)sizeof kib) kib = 0;
    close(fd[0]);
    waitpid(pid, nullptr, 0);
    peakMiB = kib / 1024.0;
  }
  // The child starts with the parent's resident pages; this is where it began.
  long pages = 0, resident = 0;
  FILE *statm = fopen("/proc/self/statm", "r");
  if (statm) {
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(statm);
  }
  state.counters["peak_MiB"] = peakMiB;
  gSeconds[state.range(0)]["peak_MiB"] = peakMiB;
  state.counters["start_MiB"] = resident * (double)sysconf(_SC_PAGESIZE) / (1 << 20);
}

BENCHMARK(BM_NavJobPeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NavJob)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinimalLoop)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawRead)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfprobePackets)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One line per recording: the time and MB/s of each, and the job's time over
// the minimal loop's, ffprobe's and the raw read's.
void PrintSummary() {
  printf("\n%-6s %10s %10s %10s %10s %9s %9s %9s %9s %9s\n", "rec", "job ms", "min ms", "raw ms",
         "ffprb ms", "job MB/s", "job/min", "job/ffprb", "job/raw", "peak MiB");
  for (int i = 0; i < 2; i++) {
    std::map<std::string, double> &s = gSeconds[i];
    if (!s.count("job") || gRecs[i].size == 0) continue;
    auto ms = [&](const char *k) { return s.count(k) ? s[k] * 1000 : 0.0; };
    auto ratio = [&](const char *k) { return s.count(k) && s[k] > 0 ? s["job"] / s[k] : 0.0; };
    printf("%-6s %10.0f %10.0f %10.0f %10.0f %9.0f %9.2f %9.2f %9.2f %9.2f\n", gRecs[i].name,
           ms("job"), ms("minimal"), ms("raw"), ms("ffprobe"), gRecs[i].size / s["job"] / 1e6,
           ratio("minimal"), ratio("ffprobe"), ratio("raw"), s.count("peak_MiB") ? s["peak_MiB"] : 0.0);
  }
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  // The recordings only live while the benchmark runs.
  if (!gRoot.empty()) Sh("rm -rf '" + gRoot + "'");
  return 0;
}
