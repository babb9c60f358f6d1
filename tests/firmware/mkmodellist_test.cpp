// The model list writer of tools/: what it writes is what the firmware layer
// reads back from the box's settings folder, and bad arguments write nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "lib/bytes/bytes.h"
#include "lib/firmware/firmware.h"
#include "tests/firmware/modellist.h"
#include "tests/support/boxhost.h"

namespace {

// Runs the mkmodellist tool as a separate process and reads its output back through the firmware
// layer, so that writer and reader are checked against each other. Run() hands the tool the host
// path of the settings list, and the tests then load that same file by its box path. The settings
// folder has to exist before the tool runs, and the kept list is forgotten around each test so
// that the new file is really read.
class MkModelListTest : public BoxHostTest {
 protected:
  void SetUp() override {
    ForgetModelList();
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings"));
  }
  void TearDown() override { ForgetModelList(); }
  // Runs the tool with the list's host path and args; its exit status.
  int Run(const std::string &args) {
    std::string tool = std::string(MORVANTIDE_BIN_DIR) + "/mkmodellist";
    if (access(tool.c_str(), X_OK) != 0) {
      ADD_FAILURE() << "build the mkmodellist tool first: " << tool;
      return -1;
    }
    // The paths are quoted here, but args reach the shell as they are, so a caller must quote
    // model names with spaces itself.
    std::string cmd = "'" + tool + "' '" + box.Host(kModelListSettings) + "' " + args + " 2>/dev/null";
    int status = system(cmd.c_str());
    // A tool ended by a signal gives -1, which matches neither of the expected statuses 0 and 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(MkModelListTest, WrittenModelsAreReadBack) {
  // The id may be hexadecimal or decimal. The third model repeats the first id, so it is stored
  // but never found.
  ASSERT_EQ(Run("--model 0x5A01:5:4:rec:'Invented Sat 1' --model 23:11:2:mpg:'Invented HD 2' "
                "--model 0x5A01:6:1:rec:Shadowed --trailer 1000"),
            0);
  struct Case {
    word id;
    SYSTEM_TYPE type;
    const char *name;
  } const kCases[] = {
      {0x5A01, ST_TMSS, "Invented Sat 1"},
      {23, ST_TF7k7HDPVR, "Invented HD 2"},
      {0x5A02, ST_UNKNOWN, "???"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.id);
    FWSystemType.store(ST_UNKNOWN);
    SimSetSystemId(c.id);
    EXPECT_EQ(GetSystemType(), c.type);
    EXPECT_STREQ(GetToppyString(c.id), c.name);
  }
  const byte *header = nullptr, *records = nullptr, *after = nullptr;
  ASSERT_EQ(LoadFirmwareDat(&header, &records, &after), 1);
  // The repeated id still takes up a record, while the 1000 trailer bytes do not count.
  EXPECT_EQ(after - records, 3 * (ptrdiff_t)FWDAT_REC_SIZE);
  EXPECT_EQ(records[FWDAT_REC_SIZE + FWDAT_REC_RECEXT], 1) << ".mpg recordings";
  EXPECT_EQ(records[FWDAT_REC_RECSLOTS], 4);
}

TEST_F(MkModelListTest, DefaultListHoldsTheThreeTMSTypes) {
  ASSERT_EQ(Run(""), 0);
  const byte *records = nullptr, *after = nullptr;
  ASSERT_EQ(LoadFirmwareDat(nullptr, &records, &after), 1);
  bool seen[3] = {false, false, false};
  for (const byte *r = records; r < after; r += FWDAT_REC_SIZE) {
    dword type = GetLE32(r + FWDAT_REC_SYSTYPE);
    // The range check also guards the index below, which relies on the three types having
    // consecutive values.
    if (type >= ST_TMSS && type <= ST_TMSC) {
      seen[type - ST_TMSS] = true;
    }
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST_F(MkModelListTest, BadArgumentsWriteNothing) {
  // 70000 does not fit a 16-bit id, whose highest value is 65535.
  static const char *const kArgs[] = {
      "--model 0x5A01:5:4:avi:Name", "--model 70000:5:4:rec:Name", "--model 0x5A01:5",
      "--model", "--unknown",
  };
  for (const char *args : kArgs) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(args), 2);
    // Not even an empty file may be left behind.
    EXPECT_FALSE(box.Exists(kModelListSettings));
  }
}

}  // namespace
