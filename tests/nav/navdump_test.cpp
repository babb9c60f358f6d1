// tools/navdump on nav files built by a real job: one line per record, with
// the record's values where the header names them.
#include <gtest/gtest.h>
#include <stdio.h>

#include <sstream>

#include "nav/MvtSubs.h"
#include "tests/nav/navtest.h"

namespace {

// Runs a real nav job on a generated 40-picture stream, starts the navdump program on the
// resulting nav, and checks its text against the same file decoded by ParseSD or ParseHD. The bool
// parameter selects the format throughout: packet size, codec, stream type in the .inf, parser and
// expected wording. Command output comes back line by line with newlines kept, or as an empty list
// when popen fails.
std::vector<std::string> Lines(const std::string &cmd) {
  std::vector<std::string> out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[1024];
  while (fgets(line, sizeof line, p)) out.push_back(line);
  pclose(p);
  return out;
}

// The whitespace-separated words of a line.
std::vector<std::string> Words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

class NavDump : public NavBoxTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NavDump, PrintsEveryRecordWithNamedFields) {
  const bool hd = GetParam();
  const char *rec = "/mnt/hd/DataFiles/Dump.rec";
  tsw::Writer w(hd ? 192 : 188);
  tsw::StreamSpec spec;
  spec.unitSize = w.UnitSize();
  spec.h264 = hd;
  spec.pictures = 40;
  tsw::WriteSimpleStream(w, spec);
  ASSERT_TRUE(w.Save(box.Host(rec)));
  ASSERT_TRUE(box.WriteFile(std::string(rec) + ".inf", MakeInf(spec.videoPid, hd ? 0x1B : 0x02)));
  RunJob(rec);
  const std::string nav = box.ReadFile(std::string(rec) + ".nav");
  ASSERT_FALSE(nav.empty());

  // popen hands the command to a shell, so the quotes keep a path with spaces together as one
  // argument.
  std::vector<std::string> lines =
      Lines(std::string(MORVANTIDE_BIN_DIR) + "/navdump '" + box.Host(rec) + ".nav'");
  size_t n = hd ? ParseHD(nav).size() : ParseSD(nav).size();
  // One header line, n record rows and one summary line: 3 records give 5 lines. Stopping here on
  // a mismatch keeps the indexing below in range.
  ASSERT_EQ(n + 2, lines.size());
  std::vector<std::string> head = Words(lines[0]);
  EXPECT_EQ(hd ? "AUPos" : "PicPos", head[1]);
  EXPECT_EQ((hd ? "HD nav, " : "SD nav, ") + std::to_string(n) + " records\n", lines.back());
  // Every row names the record's position and PTS in the header's columns.
  size_t ptsCol = 0;
  while (ptsCol < head.size() && head[ptsCol] != "PTS") ptsCol++;
  ASSERT_LT(ptsCol, head.size());
  for (size_t k = 0; k < n; k++) {
    SCOPED_TRACE(k);
    std::vector<std::string> row = Words(lines[k + 1]);
    // Values are matched to columns by word position, so a blank or two-word value would shift
    // them. Equal counts also keep row[ptsCol] in range.
    ASSERT_EQ(head.size(), row.size());
    uint64_t pos = hd ? ParseHD(nav)[k].auPos : ParseSD(nav)[k].picPos;
    uint32_t pts = hd ? ParseHD(nav)[k].pts : ParseSD(nav)[k].pts;
    EXPECT_EQ(std::to_string(k), row[0]);
    EXPECT_EQ(std::to_string(pos), row[1]);
    EXPECT_EQ(std::to_string(pts), row[ptsCol]);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, NavDump, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                           return std::string(i.param ? "hd" : "sd");
                         });

}  // namespace
