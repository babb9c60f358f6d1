// Run time of the .inf reconstruction on a 100 MiB recording (real packets
// throughout) and on a 4 GiB one (a sparse file with real packets where the
// reconstruction reads: the first 30000, 300000 from the middle, the last
// 30000). The middle holds only an event that is not running, so every middle
// block is read: the worst case. Both recordings live in a temporary box root
// below the build folder and are removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "nav/InfRebuild.h"
#include "sim/host.h"
#include "tools/common/sectioncrc.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kPmtPid = 0x0100, kVideoPid = 0x0200;
constexpr uint64_t kWindow = 30000, kMiddle = 300000;

uint32_t Crc32(const uint8_t *p, size_t n) { return SectionCrc32(p, n); }

Bytes Finish(Bytes s) {
  size_t len = s.size() - 3 + 4;
  s[1] = (uint8_t)(0xB0 | (len >> 8));
  s[2] = (uint8_t)len;
  uint32_t c = Crc32(s.data(), s.size());
  for (int i = 3; i >= 0; i--) s.push_back((uint8_t)(c >> (8 * i)));
  return s;
}

// Packets of a recording: a PMT, PCR-only packets, video payload packets and
// EIT sections with one event that is not running.
struct Maker {
  uint8_t cc[0x2000] = {};
  Bytes Packet(uint16_t pid, bool pusi, const Bytes &payload) {
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    p[1] = (uint8_t)((pusi ? 0x40 : 0) | (pid >> 8));
    p[2] = (uint8_t)pid;
    p[3] = (uint8_t)(0x10 | (cc[pid]++ & 0x0F));
    memcpy(&p[4], payload.data(), std::min<size_t>(payload.size(), 184));
    return p;
  }
  Bytes Pmt() {
    Bytes s = {0x02, 0, 0, 0x01, 0x01, 0xC1, 0, 0, (uint8_t)(0xE0 | (kVideoPid >> 8)),
               (uint8_t)kVideoPid, 0xF0, 0x00, 0x02, (uint8_t)(0xE0 | (kVideoPid >> 8)),
               (uint8_t)kVideoPid, 0xF0, 0x00, 0x03, 0xE2, 0x01, 0xF0, 0x00};
    Bytes payload = {0x00};
    Bytes sec = Finish(s);
    payload.insert(payload.end(), sec.begin(), sec.end());
    return Packet(kPmtPid, true, payload);
  }
  Bytes Pcr(uint64_t ms) {
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    p[1] = (uint8_t)(kVideoPid >> 8);
    p[2] = (uint8_t)kVideoPid;
    p[3] = (uint8_t)(0x20 | (cc[kVideoPid] & 0x0F));
    p[4] = 183;
    p[5] = 0x10;
    uint64_t base = ms * 90;
    p[6] = (uint8_t)(base >> 25);
    p[7] = (uint8_t)(base >> 17);
    p[8] = (uint8_t)(base >> 9);
    p[9] = (uint8_t)(base >> 1);
    p[10] = (uint8_t)((base & 1) << 7 | 0x7E);
    p[11] = 0;
    return p;
  }
  Bytes Video(uint64_t i) {
    Bytes payload(184);
    for (size_t k = 0; k < payload.size(); k++) payload[k] = (uint8_t)(i * 7 + k * 13 + 1);
    return Packet(kVideoPid, false, payload);
  }
  Bytes Eit() {
    Bytes s = {0x4E, 0, 0, 0x01, 0x01, 0xC1, 0, 1, 0, 1, 0, 1, 1, 0x4E,
               0x00, 0x07, 0xEF, 0x24, 0x20, 0x15, 0x00, 0x01, 0x30, 0x00, 0x20, 0x10,
               0x4D, 0x0E, 'd', 'e', 'u', 4, 'S', 'o', 'o', 'n', 5, 'L', 'a', 't', 'e', 'r'};
    Bytes payload = {0x00};
    Bytes sec = Finish(s);
    payload.insert(payload.end(), sec.begin(), sec.end());
    return Packet(0x0012, true, payload);
  }
  // Packet i of a recording of n packets (PCR every 1000, EIT every 2000).
  Bytes At(uint64_t i, uint64_t n) {
    if (i < 2) return Pmt();
    if (i % 1000 == 3 || i == n - 1) return Pcr(10000 + i / 50);  // 50 packets per ms
    if (i % 2000 == 1500) return Eit();
    return Video(i);
  }
};

std::string gRoot;

std::string Host(const char *boxPath) { return gRoot + boxPath; }

// Writes packets first..first+count of an n-packet recording at their places.
bool WriteRange(int fd, Maker &m, uint64_t first, uint64_t count, uint64_t n) {
  std::vector<uint8_t> buf;
  buf.reserve(10000 * 188);
  for (uint64_t i = first; i < first + count; i++) {
    Bytes p = m.At(i, n);
    buf.insert(buf.end(), p.begin(), p.end());
    if (buf.size() >= 10000 * 188 || i + 1 == first + count) {
      off_t at = (off_t)((i + 1) * 188 - buf.size());
      if (pwrite(fd, buf.data(), buf.size(), at) != (ssize_t)buf.size()) return false;
      buf.clear();
    }
  }
  return true;
}

bool MakeRecording(const char *boxPath, uint64_t size, bool sparse) {
  uint64_t n = size / 188;
  int fd = open(Host(boxPath).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) return false;
  Maker m;
  bool ok;
  if (sparse) {
    ok = WriteRange(fd, m, 0, kWindow, n) && WriteRange(fd, m, n / 2, kMiddle, n) &&
         WriteRange(fd, m, n - kWindow, kWindow, n) && ftruncate(fd, (off_t)size) == 0;
  } else {
    ok = WriteRange(fd, m, 0, n, n);
  }
  return close(fd) == 0 && ok;
}

uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t v = 0;
  while (io >> key >> v)
    if (key == "rchar:") return v;
  return 0;
}

const char *const kRecordings[] = {"/mnt/hd/DataFiles/100MiB.rec", "/mnt/hd/DataFiles/4GiB.rec"};

// Drops the recording's pages from the page cache (this file only), so that
// the next run reads from the disk.
void DropCache(const std::string &host) {
  int fd = open(host.c_str(), O_RDONLY);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

// range(0): the recording; range(1): 1 = from the disk, 0 = from the page cache.
void BM_FixInfFile(benchmark::State &state) {
  const char *rec = kRecordings[state.range(0)];
  const bool cold = state.range(1) != 0;
  std::string inf = Host(rec) + ".inf";
  uint64_t read = 0;
  for (auto _ : state) {
    unlink(inf.c_str());
    if (cold) {
      state.PauseTiming();
      DropCache(Host(rec));
      state.ResumeTiming();
    }
    uint64_t before = BytesRead();
    if (FixInfFile(rec) != 1) state.SkipWithError("FixInfFile failed");
    read += BytesRead() - before;
  }
  struct stat st;
  stat(Host(rec).c_str(), &st);
  state.counters["file_MiB"] = (double)st.st_size / (1 << 20);
  state.counters["read_MiB"] =
      benchmark::Counter((double)read / (1 << 20), benchmark::Counter::kAvgIterations);
  state.SetLabel(std::string(state.range(0) ? "4 GiB sparse" : "100 MiB") +
                 (cold ? ", from disk" : ", cached"));
}
BENCHMARK(BM_FixInfFile)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  std::string parent = std::string(MORVANTIDE_BUILD_DIR) + "/tmp-boxroots";
  mkdir(parent.c_str(), 0777);
  std::string tmpl = parent + "/bench-fixinf-XXXXXX";
  std::vector<char> t(tmpl.begin(), tmpl.end());
  t.push_back('\0');
  if (!mkdtemp(t.data()) || !SimSetBoxRoot(t.data())) return 1;
  gRoot = t.data();
  mkdir(Host("/mnt/hd/ProgramFiles/Settings/Morvantide").c_str(), 0777);
  bool ok = MakeRecording(kRecordings[0], 100ull << 20, false) &&
            MakeRecording(kRecordings[1], 4ull << 30, true);

  if (ok) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } else {
    fprintf(stderr, "bench_fixinf: cannot make the recordings below %s\n", gRoot.c_str());
  }
  std::string cmd = "rm -rf '" + gRoot + "'";
  int rc = system(cmd.c_str());
  return ok && rc == 0 ? 0 : 1;
}
