// The assembler against a plain reference assembler that keeps one file
// position per payload byte (the way the assembler first worked): for real
// recordings, the fuzz seeds and damaged variants of them, every call must
// return the same, and every published unit must hold the same bytes with the
// same position at every offset. The nav generators read nothing else, so
// this keeps every nav byte-identical.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/psbuffer/psbuffer.h"
#include "sim/host.h"
#include "tests/support/tswriter.h"

using tsw::Bytes;

namespace {

// The reference: one position per byte, same rules.
struct RefAssembler {
  uint16_t pid = 0;
  int32_t size = 0;
  int lastCc = -1;
  Bytes fill, published;
  std::vector<uint64_t> fillPos, publishedPos;
  int publishCount = 0;
  bool overflowed = false;

  void Discard() {
    fill.clear();
    fillPos.clear();
  }
  bool Append(const uint8_t *p, int k, int n, uint64_t filePos) {
    if (n <= 0) return true;
    if (n > size - (int32_t)fill.size()) {
      overflowed = true;
      Discard();
      return false;
    }
    for (int j = 0; j < n; j++) {
      fill.push_back(p[k + j]);
      fillPos.push_back(filePos + (uint64_t)(k + j));
    }
    return true;
  }
  int Feed(const uint8_t *p, uint64_t filePos) {
    uint16_t id = (uint16_t)(((p[1] & 0x1F) << 8) | p[2]);
    if (id != pid) return 0;
    uint8_t flags = p[3];
    if ((flags & 0x10) == 0) return 0;
    int cc = flags & 0x0F;
    bool faulty = (p[1] & 0x80) != 0 || (flags & 0xC0) != 0;
    if (lastCc >= 0 && cc != ((lastCc + 1) & 0x0F)) faulty = true;
    lastCc = cc;
    if (faulty) {
      Discard();
      return 0;
    }
    int start = 4, len = 184;
    if (flags & 0x20) {
      start = 5 + p[4];
      len = 183 - p[4];
    }
    if ((p[1] & 0x40) == 0) {
      if (!fill.empty()) Append(p, start, len, filePos);
      return 0;
    }
    bool table = id < 0x20;
    int pointer = table ? p[4] : 0;
    int result = 0;
    if (!fill.empty()) {
      int tail = pointer < 183 ? pointer : 183;
      if (Append(p, 5, tail, filePos) && !fill.empty()) {
        published = fill;
        publishedPos = fillPos;
        publishCount++;
        result = 1;
      }
    }
    Discard();
    if (table)
      Append(p, 5 + pointer, 183 - pointer, filePos);
    else
      Append(p, start, len, filePos);
    return result;
  }
};

class PSBufferSideBySideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/psbuffer_side_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    SimSetBoxRoot(root_.c_str());
    std::ofstream(root_ + "/dev/pts/0").close();
  }
  void TearDown() override { system(("rm -rf '" + root_ + "'").c_str()); }

  // Feeds every packet of file (unitSize bytes each, the packet at prefix)
  // to both and compares after every call. Returns the units published.
  static int Compare(const Bytes &file, int unitSize, uint16_t pid, int32_t bufSize) {
    PSBuffer b;
    EXPECT_EQ(PSBuffer_Init(&b, pid, bufSize), 1);
    RefAssembler ref;
    ref.pid = pid;
    ref.size = bufSize;
    const int prefix = unitSize - 188;
    for (size_t off = 0; off + (size_t)unitSize <= file.size(); off += (size_t)unitSize) {
      // Each packet alone in a buffer of its own size, so that reads past it show.
      Bytes packet(file.begin() + (long)(off + prefix), file.begin() + (long)(off + unitSize));
      const uint64_t pos = 1000 + off + (uint64_t)prefix;
      int got = PSBuffer_ProcessTSPacket(&b, packet.data(), pos);
      int want = ref.Feed(packet.data(), pos);
      EXPECT_EQ(got, want) << "packet at " << off;
      EXPECT_EQ(b.Collected, (int32_t)ref.fill.size()) << "packet at " << off;
      EXPECT_EQ((b.ErrorFlags & PSBUFFER_ERR_OVERFLOW) != 0, ref.overflowed);
      if (got != want || b.Collected != (int32_t)ref.fill.size()) break;
      if (!got) continue;
      const PSBufferSlot *u = b.Published;
      EXPECT_EQ(u->Length, (int32_t)ref.published.size());
      if (u->Length != (int32_t)ref.published.size()) break;
      EXPECT_EQ(memcmp(u->Data, ref.published.data(), ref.published.size()), 0);
      int32_t firstWrong = -1;
      for (int32_t j = 0; j < u->Length && firstWrong < 0; j++)
        if (PSBuffer_PosAt(u, j) != ref.publishedPos[(size_t)j]) firstWrong = j;
      EXPECT_EQ(firstWrong, -1) << "packet at " << off;
      EXPECT_EQ(PSBuffer_PosAt(u, u->Length), 0u);
      EXPECT_EQ(PSBuffer_PosAt(u, -1), 0u);
    }
    EXPECT_EQ(b.PublishCount, ref.publishCount);
    int n = b.PublishCount;
    PSBuffer_Free(&b);
    return n;
  }

  std::string root_;
};

Bytes ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string s = ss.str();
  return Bytes(s.begin(), s.end());
}

// Damages a copy: the header bytes (flags, adaptation length, counter, PID bits)
// of about one packet in eight take random values.
Bytes Damage(const Bytes &file, int unitSize, unsigned seed) {
  Bytes d = file;
  std::mt19937 rng(seed);
  const int prefix = unitSize - 188;
  for (size_t off = 0; off + (size_t)unitSize <= d.size(); off += (size_t)unitSize) {
    if (rng() % 8) continue;
    size_t at = off + (size_t)prefix + 1 + rng() % 4;
    d[at] = (uint8_t)rng();
  }
  return d;
}

struct StreamCase {
  const char *name;
  int unitSize;
  bool h264;
  size_t pictureBytes;
  int32_t bufSize;  // below a picture: overflows are compared too
};
const StreamCase kStreams[] = {
    {"SD 188", 188, false, 3000, 0x10000},  {"SD 192", 192, false, 7000, 0x10000},
    {"HD 188", 188, true, 5000, 0x10000},   {"HD 192", 192, true, 20000, 0x40000},
    {"SD small buffer", 188, false, 3000, 2500}, {"HD tiny buffer", 192, true, 900, 200},
};

TEST_F(PSBufferSideBySideTest, RecordingsAndDamagedCopiesMatchTheReference) {
  for (const StreamCase &c : kStreams) {
    SCOPED_TRACE(c.name);
    tsw::Writer w(c.unitSize);
    tsw::StreamSpec spec;
    spec.unitSize = c.unitSize;
    spec.h264 = c.h264;
    spec.pictures = 40;
    spec.pictureBytes = c.pictureBytes;
    WriteSimpleStream(w, spec);
    int units = Compare(w.data, c.unitSize, spec.videoPid, c.bufSize);
    if (c.bufSize >= 0x10000) {
      EXPECT_GE(units, spec.pictures - 2);
    }
    // The PMT on a non-table PID collector and the PAT on a table one.
    Compare(w.data, c.unitSize, 0x0000, 1024);
    for (unsigned seed = 1; seed <= 6; seed++) {
      SCOPED_TRACE(seed);
      Compare(Damage(w.data, c.unitSize, seed), c.unitSize, spec.videoPid, c.bufSize);
      Compare(Damage(w.data, c.unitSize, seed), c.unitSize, 0x0000, 1024);
    }
  }
}

// The fuzz seeds, read as the fuzz target reads them: byte 0 chooses the PID
// and the buffer size, byte 1 whether the PIDs are kept; the rest is packets.
TEST_F(PSBufferSideBySideTest, FuzzSeedsMatchTheReference) {
  const std::string dir = std::string(MORVANTIDE_SOURCE_DIR) + "/tests/fuzz/corpus/fuzz_psbuffer/";
  for (const char *name : {"faults", "table_sections", "video_small_buffer", "video_units"}) {
    SCOPED_TRACE(name);
    Bytes seed = ReadFile(dir + name);
    ASSERT_GT(seed.size(), 2u + 188u);
    const uint16_t pid = (seed[0] & 1) ? 0x12 : 0x200;
    const int32_t bufSize = 200 + (int32_t)(seed[0] >> 1) * 64;
    Bytes file(seed.begin() + 2, seed.end());
    file.resize(file.size() / 188 * 188);
    if ((seed[1] & 1) == 0) {
      for (size_t i = 0; i < file.size(); i += 188) {
        if ((file[i + 2] & 7) == 7) continue;
        file[i + 1] = (uint8_t)((file[i + 1] & 0xE0) | (pid >> 8));
        file[i + 2] = (uint8_t)pid;
      }
    }
    Compare(file, 188, pid, bufSize);
    for (unsigned s = 1; s <= 20; s++) Compare(Damage(file, 188, s), 188, pid, bufSize);
  }
}

}  // namespace
