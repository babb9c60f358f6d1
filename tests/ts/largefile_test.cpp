// Packet-size detection and the file-size helpers on recordings larger than
// 2 and 4 GiB: sparse files with real packets at the start, where the
// detection reads, and a hole behind them.
#include <gtest/gtest.h>

#include <string>

#include "app/TSTools.h"
#include "tests/support/boxhost.h"
#include "tests/support/sparse.h"
#include "tests/support/tswriter.h"

namespace {

using sparse::kGiB;

TEST(TSToolsLargeFile, BigRecordingsKeepTheirUnitSizeAndLength) {
  struct Case {
    const char *name;
    int unit;
    size_t lead;  // bytes before the first unit
    uint64_t size;
  };
  const Case kCases[] = {
      {"188-byte packets, 3 GiB", 188, 0, 3 * kGiB},
      {"192-byte units, 3 GiB", 192, 0, 3 * kGiB},
      {"192-byte units, 4 GiB and a unit", 192, 0, 4 * kGiB + 192},
      {"192-byte units starting late, 9 GiB", 192, 12, 9 * kGiB},
      {"188-byte packets, 9 GiB", 188, 0, 9 * kGiB + 100},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    BoxRoot box;
    ASSERT_TRUE(box.WriteFile("/dev/pts/0", ""));
    ASSERT_TRUE(box.MakeDir("/mnt/hd/DataFiles"));
    tsw::Writer w(c.unit);
    tsw::StreamSpec spec;
    spec.unitSize = c.unit;
    spec.pictures = 8;
    tsw::WriteSimpleStream(w, spec);
    std::vector<uint8_t> head(c.lead, 0x00);
    head.insert(head.end(), w.data.begin(), w.data.end());
    const std::string rec = "/mnt/hd/DataFiles/Big.rec";
    ASSERT_TRUE(sparse::Write(box.Host(rec), c.size, {{0, head}}));
    const int64_t mtime = sparse::ModTime(box.Host(rec));
    ASSERT_GT(mtime, 0);

    dword offset = 0xFFFFFFFF;
    EXPECT_EQ(is192ByteTS(rec.c_str(), &offset), c.unit == 192);
    EXPECT_EQ(offset, (dword)(c.lead + c.unit - 188));  // the first sync byte
    EXPECT_TRUE(FileExists(rec.c_str()));
    EXPECT_EQ(GetFileSize(rec.c_str()), c.size);
    EXPECT_EQ(GetNrOfTSPackets(rec.c_str(), c.unit == 192), (dword)(c.size / c.unit));
    dword packets = 0, ftime = 0;
    EXPECT_EQ(HDD_GetFileSize(rec.c_str(), &packets, &ftime), (dword)(c.size >> 20));
    EXPECT_EQ(packets, (dword)(c.size / c.unit));
    EXPECT_EQ((int64_t)ftime, mtime);
  }
}

}  // namespace
